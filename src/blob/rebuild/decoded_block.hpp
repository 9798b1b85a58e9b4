// SPDX-License-Identifier: Apache-2.0
// A block as the blob decoders read it back, and its rebuilding into a
// standard Ethereum block.
//
// A blob keeps, per block, only the stored block hash, the timestamp and, per
// transaction, the sender and the signing payload. ToStd turns that into a
// standard block whose RLP encoding the decompressor returns:
//   - header: every field zero or empty except parent hash = BlockHash (the
//     block's own stored hash goes there) and time = Timestamp; transactions
//     root 32 zero bytes (the empty-trie root without transactions; the
//     transactions root is deliberately not computed); receipts root the
//     empty-trie root; uncle hash that of the empty list; no optional fields,
//     so the header has exactly 15 items;
//   - body: each transaction carries its sender in R (the 20 address bytes
//     read as a big-endian number) and S = 1, V as decoded (zero);
//     no uncles, no withdrawals.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/keccak.hpp"
#include "ethereum/codec.hpp"
#include "ethereum/types.hpp"

namespace blob::rebuild {

struct DecodedBlockData {
  common::Hash32 BlockHash{};  // all zero for v0 blocks
  uint64_t Timestamp = 0;
  std::vector<ethereum::EthAddress> Froms;  // Froms[i] is the sender of Txs[i]
  std::vector<ethereum::TxData> Txs;

  // The rebuilt standard block (encode it with ethereum::EncodeBlockRlp).
  [[nodiscard]] ethereum::Block ToStd() const&;
  // The same, moving the transaction records out of this record instead of
  // copying them (for a caller that is done with it).
  [[nodiscard]] ethereum::Block ToStd() &&;
};

// A copy of txData as a transaction with R = from (big-endian) and S = 1.
ethereum::Transaction InjectFromAddressIntoR(const ethereum::TxData& txData, const ethereum::EthAddress& from);
// The same, taking the record over instead of copying it.
ethereum::Transaction InjectFromAddressIntoR(ethereum::TxData&& txData, const ethereum::EthAddress& from);

// The sender that InjectFromAddressIntoR put into R: R's big-endian bytes
// right-aligned in 20 bytes. Empty when R is absent or longer than 20 bytes
// (not the R of a rebuilt transaction).
[[nodiscard]] std::optional<ethereum::EthAddress> SenderFromR(const ethereum::Transaction& tx);

// The trie hasher that hashes nothing: Reset and Update do nothing, Hash gives
// 32 zero bytes.
class emptyTrieHasher final : public ethereum::TrieHasher {
 public:
  void Reset() override {}
  common::Error Update(common::ByteView, common::ByteView) override { return {}; }
  ethereum::Hash Hash() override { return {}; }
  [[nodiscard]] bool DiscardsInput() const noexcept override { return true; }
};

}  // namespace blob::rebuild
