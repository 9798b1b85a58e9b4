// Version dispatch of the decompressor: blob bytes -> RLP list of blocks.
//
// A v1 blob is packed into 254-bit words whose top two bits are zero, and its
// header opens with the version word FF FF, so it starts with two zero bits
// and sixteen one bits: bytes 3F FF and a third byte of at least C0. Every
// other blob is taken as the legacy v0 format.
//
// The result is an RLP list whose i-th item is a byte string holding the
// standard RLP encoding of block i, rebuilt from the blob's payload with each
// transaction's sender in R. Nothing is returned unless every block decodes.
#pragma once

#include <cstdint>

#include "common/error.hpp"
#include "common/io.hpp"
#include "dictionary/store.hpp"

namespace blob {

// 1 for a v1 blob, 0 for anything else.
uint16_t GetVersion(common::ByteView blob) noexcept;

common::Result<common::Bytes> DecompressBlob(common::ByteView blob, const dictionary::Store& dictStore);

}  // namespace blob
