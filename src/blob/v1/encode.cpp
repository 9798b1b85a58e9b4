#include "blob/v1/encode.hpp"

#include <fmt/format.h>

#include "ethereum/signature.hpp"
#include "ethereum/tx_encoding.hpp"

namespace blob::v1 {

using common::Error;

Error EncodeBlockForCompression(const ethereum::Block* block, common::Bytes& w) {
  if (block == nullptr) return Error("block is nil");
  const auto& txs = block->Transactions;
  common::putBigEndian(w, txs.size() & 0xFFFF, 2);
  common::putBigEndian(w, block->Time() & 0xFFFFFFFF, 4);
  const auto hash = block->Hash();
  w.insert(w.end(), hash.begin(), hash.end());
  for (size_t i = 0; i < txs.size(); ++i) {
    if (auto e = EncodeTxForCompression(&txs[i], w)) {
      return Error::wrap(fmt::format("could not encode transaction #{}: ", i), e);
    }
  }
  return {};
}

Error EncodeTxForCompression(const ethereum::Transaction* tx, common::Bytes& w) {
  if (tx == nullptr) return Error("transactions is nil");
  auto from = ethereum::GetFrom(*tx);
  if (!from) return from.error();
  const size_t mark = w.size();
  w.insert(w.end(), from->begin(), from->end());
  if (auto e = ethereum::AppendTxForSigning(w, *tx)) {
    w.resize(mark);
    return e;
  }
  return {};
}

common::Result<rebuild::DecodedBlockData> DecodeBlockFromUncompressed(common::ByteReader& r) {
  uint64_t nbTxs = 0;
  if (auto e = r.readBigEndian(2, nbTxs)) return Error::wrap("could not decode nb txs: ", e);
  uint64_t timestamp = 0;
  if (auto e = r.readBigEndian(4, timestamp)) return Error::wrap("could not decode timestamp: ", e);
  rebuild::DecodedBlockData out;
  if (r.readSome(out.BlockHash) == 0) return Error::wrap("could not read the block hash: ", common::ErrEOF());
  out.Timestamp = timestamp;
  out.Froms.assign(nbTxs, ethereum::EthAddress{});
  out.Txs.reserve(nbTxs);
  for (uint64_t i = 0; i < nbTxs; ++i) {
    auto tx = DecodeTxFromUncompressed(r, out.Froms[i]);
    if (!tx) return Error::wrap(fmt::format("could not decode transaction #{}: ", i), tx.error());
    out.Txs.push_back(std::move(tx).value());
  }
  return out;
}

common::Result<ethereum::TxData> DecodeTxFromUncompressed(common::ByteReader& r, ethereum::EthAddress& from) {
  if (r.readSome(from) == 0) return Error::wrap("could not read from address: ", common::ErrEOF());
  return ethereum::DecodeTxFromBytes(r);
}

}  // namespace blob::v1
