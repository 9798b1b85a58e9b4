// SPDX-License-Identifier: Apache-2.0

// Package blobcodec fills data blobs with Ethereum blocks and reads them back,
// over the C libraries libsqueezer (compressor) and libexpander (decompressor).
//
// A Squeezer is one blob being filled under a byte limit with a preset
// dictionary: Write adds RLP-encoded blocks until it answers false (the blob
// is full and unchanged), Bytes hands out the blob once the library has
// checked that it reads back exactly, and Reset starts the next one. An
// Expander holds dictionaries and turns blobs (v1, or the legacy v0) back into
// RLP blocks, each transaction's sender carried in its signature value R.
//
// A failure of the libraries is returned as an *Error carrying the library's
// text; the Squeezer or Expander stays usable after one. Use of a closed
// value returns ErrClosed.
//
// Each Squeezer or Expander serves one goroutine at a time: its methods take
// an internal lock, so sharing one value is safe but serial. Separate values
// run in parallel. Close frees a value's library context; a finalizer frees it
// too if Close was never called, but holding on to memory until the garbage
// collector runs is wasteful, so call Close.
//
// The package links both libraries through pkg-config (squeezer.pc and
// expander.pc): build with PKG_CONFIG_PATH naming their directory.
package blobcodec
