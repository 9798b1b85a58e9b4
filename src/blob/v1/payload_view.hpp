// SPDX-License-Identifier: Apache-2.0
// A block payload read as views, for writing its rebuilt block in place.
//
// ViewBlockPayload walks the payload (count, timestamp, hash, then per
// transaction the sender and its signing payload; see encode.hpp) with the
// same RLP framing checks as the record decoder, and accepts it only when
// every transaction is of the form whose items re-encode to their own bytes
// (see blob/rebuild/std_block.hpp):
//   - type 2 with 9 items, type 1 with 8, legacy with 6 or 9;
//   - numbers (chain id, nonce, prices, fee caps, gas, value) byte strings
//     without a leading zero byte, nonce and gas at most 8 bytes;
//   - the recipient empty or 20 bytes, the data a byte string;
//   - the access list a list of [20-byte address, [32-byte key...]] pairs;
//   - the three trailing items of a 9-item legacy payload byte strings.
// Anything else (other types, other counts, lists where strings belong,
// numbers with leading zeros, short addresses, cut data, ...) gives false,
// and the caller decodes that block with DecodeBlockFromUncompressed, which
// either rebuilds it the long way or reports its error. Acceptance therefore
// never changes an output byte or an error text; it only decides which path
// produces them. Nothing is allocated: the views point into the payload.
#pragma once

#include "blob/rebuild/std_block.hpp"
#include "common/io.hpp"

namespace blob::v1 {

// Fills out (its transaction list reused) and returns true when the payload
// has the copyable form described above.
[[nodiscard]] bool ViewBlockPayload(common::ByteView payload, rebuild::BlockView& out);

// The same for the payload at the start of `rest` (which may go on with
// more data): its length when it has the copyable form and a transaction
// count of at most kMaxTxsPerBlock, else 0. An accepted payload's length is
// the one ScanBlockByteLen finds, since every list lies within `rest`.
[[nodiscard]] size_t ViewBlockPayloadAt(common::ByteView rest, rebuild::BlockView& out);

}  // namespace blob::v1
