// SPDX-License-Identifier: Apache-2.0
// The inspect document: what a blob holds, as one line of JSON.
//
// It is the reading the decompressor makes (the same unpacking, header
// readers, dictionary lookup, stream decoder and block decoders), reported
// instead of rebuilt. Members, in this order:
//
//   version        0 or 1
//   dictChecksum   the 64 hex digits of the checksum the header names
//   packedSize     bytes of the blob as given
//   headerSize     bytes of the unpacked header
//   streamSize     bytes of the compressed stream after the header
//   contentSize    bytes of block payloads the batches announce
//   streamForm     v1 only: "compressed", or "raw" for a stored stream
//   batches        [{"size": bytes}] (v1) or [{"size": bytes, "blocks": n}] (v0)
//   blocks         only when a store is given: per block in blob order
//                  {"payloadSize", "transactions" (the count), "timestamp",
//                   "hash" ("0x" and 64 hex digits; zero in v0 blobs),
//                   "txs": [{"type", "sender", "to" (null for a contract
//                   creation), "nonce", "value" (decimal string, wei),
//                   "gasLimit", "dataLength"}]};
//                  a block that does not decode is {"payloadSize", "error"}.
//
// Addresses are "0x" and 40 lower-case hex digits. Numbers are JSON integers
// (nonce and gas limit up to 2^64 - 1, which a JavaScript reader rounds above
// 2^53); the value, a 256-bit quantity, is a decimal string.
//
// Failures are the decompressor's: an unreadable header, a dictionary the
// store lacks, a malformed stream or batch table give the error
// DecompressBlob gives for that blob. A block that does not decode is
// reported in its entry, and the rest of the blob still is.
#pragma once

#include <string>

#include "common/error.hpp"
#include "common/io.hpp"
#include "dictionary/store.hpp"

namespace blob {

// The document for blob. store == nullptr: the header part only (no
// dictionary needed, no "blocks" member).
[[nodiscard]] common::Result<std::string> InspectBlob(common::ByteView blob, const dictionary::Store* store);

}  // namespace blob
