// SPDX-License-Identifier: Apache-2.0
// Rebuilding standard blocks from decoded blob blocks, and reading a rebuilt
// transaction's sender back out of R.
#include "blob/rebuild/decoded_block.hpp"

#include <algorithm>

namespace blob::rebuild {

ethereum::Transaction InjectFromAddressIntoR(const ethereum::TxData& txData, const ethereum::EthAddress& from) {
  return InjectFromAddressIntoR(ethereum::TxData(txData), from);
}

ethereum::Transaction InjectFromAddressIntoR(ethereum::TxData&& txData, const ethereum::EthAddress& from) {
  ethereum::TxData copy = std::move(txData);
  std::visit(
      [&from](auto& t) {
        t.R = ethereum::BigInt::fromBytes(from);
        t.S = ethereum::BigInt::fromU64(1);
      },
      copy);
  return ethereum::Transaction(std::move(copy));
}

std::optional<ethereum::EthAddress> SenderFromR(const ethereum::Transaction& tx) {
  const auto& r = tx.R();
  if (!r) return std::nullopt;
  const common::ByteView be = r->bytes();
  ethereum::EthAddress from{};
  if (be.size() > from.size()) return std::nullopt;
  std::copy(be.begin(), be.end(), from.end() - static_cast<std::ptrdiff_t>(be.size()));
  return from;
}

namespace {

// Froms and Txs have the same length; should a caller break that, the
// missing senders are taken as the zero address rather than read past the end.
template <typename Records>
ethereum::Block rebuild(const DecodedBlockData& d, Records&& records) {
  ethereum::Header head;
  head.ParentHash = d.BlockHash;
  head.Time = d.Timestamp;
  std::vector<ethereum::Transaction> txs;
  txs.reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const ethereum::EthAddress from = i < d.Froms.size() ? d.Froms[i] : ethereum::EthAddress{};
    if constexpr (std::is_const_v<std::remove_reference_t<Records>>) {
      txs.push_back(InjectFromAddressIntoR(records[i], from));
    } else {
      txs.push_back(InjectFromAddressIntoR(std::move(records[i]), from));
    }
  }
  emptyTrieHasher hasher;
  return ethereum::NewBlock(std::move(head), std::move(txs), {}, hasher);
}

}  // namespace

ethereum::Block DecodedBlockData::ToStd() const& { return rebuild(*this, Txs); }

ethereum::Block DecodedBlockData::ToStd() && { return rebuild(*this, Txs); }

}  // namespace blob::rebuild
