// SPDX-License-Identifier: Apache-2.0
// Finding where a block payload ends, without decoding it.
//
// A block payload is: tx count (2 bytes), timestamp (4), block hash (32), then
// per transaction a 20-byte sender and its signing payload, which is either a
// type byte followed by one RLP list, or one RLP list alone (first byte 0xC1
// or more). The scanner reads the count, then for each transaction the prefix
// byte and the list header, and skips the rest, so its cost grows with the
// number of transactions, not with the payload size.
//
// The two libraries scan differently (a Flavor parameter):
//   - squeezer takes every prefix byte up to 0xC0 as a type byte and reports
//     a failed scan with length -1;
//   - expander takes only the type bytes it can decode (0, 1, 2 and 4) and
//     steps back for every other byte, so a type-3 payload fails as "not an
//     RLP list"; a failed scan reports length 0.
#pragma once

#include <cstdint>

#include "common/error.hpp"
#include "common/flavor.hpp"
#include "common/io.hpp"

namespace blob::v1 {

inline constexpr uint64_t kMaxTxsPerBlock = 1024;
inline constexpr int64_t kEmptyBlockPayloadSize = 38;

// What a scan found: the payload's length, or the flavor's failed length
// (-1 or 0) with the reason.
struct [[nodiscard]] ScanResult {
  int64_t Length = 0;
  common::Error Err;
};

// Length of the block payload at the start of b (b may continue with more
// data). A payload whose last list claims more bytes than b holds yields the
// length of b, not an error.
ScanResult ScanBlockByteLen(common::ByteView b, common::Flavor flavor) noexcept;

// Moves the position past one RLP list without looking inside it. The
// position may end past the end of the data.
common::Error passRlpList(common::ByteView b, int64_t& pos) noexcept;

}  // namespace blob::v1
