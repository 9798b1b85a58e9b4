// SPDX-License-Identifier: Apache-2.0
// The block payload: the compact form a block takes inside a v1 blob.
//
//   offset  size  content (big-endian, no padding)
//   0       2     number of transactions (low 16 bits)
//   2       4     timestamp (low 32 bits of the header time)
//   6       32    block hash (Keccak-256 of the RLP header)
//   38      ...   per transaction: 20-byte sender, then its signing payload
//
// Signing payloads carry no length: a legacy one is one RLP list (first byte
// 0xC1 or more), a typed one a type byte and one RLP list, so the end of each
// is found from its list header (see scan.hpp). Signatures, uncles,
// withdrawals and every other header field are dropped; the reader rebuilds
// a usable block from what is kept (decode.hpp, then
// rebuild::DecodedBlockData::ToStd).
#pragma once

#include <cstdint>
#include <optional>

#include "common/error.hpp"
#include "common/io.hpp"
#include "ethereum/types.hpp"

namespace blob::v1 {

// Appends the head of the block's payload to w: the transaction count (2
// bytes), the time (4 bytes) and the block hash (32 bytes).
void PutBlockPayloadHead(const ethereum::Block& block, common::Bytes& w);

// Appends the block's payload to w. A failure may leave part of it in w.
common::Error EncodeBlockForCompression(const ethereum::Block& block, common::Bytes& w);

// Appends one transaction entry (sender, then signing payload) to w; on
// failure nothing of the transaction is written.
common::Error EncodeTxForCompression(const ethereum::Transaction& tx, common::Bytes& w);

// Bounds on the length of a block's payload read from its RLP framing alone,
// with no decoding, hashing or sender recovery: at least the fixed head, a
// sender and the calldata of every transaction (byte strings are carried
// as they are), at most the head plus, per transaction, a sender and the
// transaction's own encoding (a signing payload drops the signature and
// never outgrows it). Empty when the framing is not that of a block whose
// every transaction can be carried (bad RLP, a blob or unknown type): the
// caller then takes the full path, which reports what is wrong.
struct PayloadSizeBounds {
  int64_t floor = 0;
  int64_t ceiling = 0;
};
[[nodiscard]] std::optional<PayloadSizeBounds> BoundPayloadSize(common::ByteView rlpBlock) noexcept;

}  // namespace blob::v1
