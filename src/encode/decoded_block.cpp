// Rebuilding standard blocks from decoded blob blocks.
#include "encode/decoded_block.hpp"

namespace encode {

ethereum::Transaction InjectFromAddressIntoR(const ethereum::TxData& txData, const ethereum::EthAddress& from) {
  ethereum::TxData copy = txData;
  std::visit(
      [&from](auto& t) {
        t.R = ethereum::BigInt::fromBytes(from);
        t.S = ethereum::BigInt::fromU64(1);
      },
      copy);
  return ethereum::Transaction(std::move(copy));
}

ethereum::Block DecodedBlockData::ToStd() const {
  ethereum::Header head;
  head.ParentHash = BlockHash;
  head.Time = Timestamp;
  std::vector<ethereum::Transaction> txs;
  txs.reserve(Txs.size());
  // Froms and Txs have the same length; should a caller break that, the
  // missing senders are taken as the zero address rather than read past the end.
  for (size_t i = 0; i < Txs.size(); ++i)
    txs.push_back(InjectFromAddressIntoR(Txs[i], i < Froms.size() ? Froms[i] : ethereum::EthAddress{}));
  emptyTrieHasher hasher;
  return ethereum::NewBlock(std::move(head), std::move(txs), {}, hasher);
}

}  // namespace encode
