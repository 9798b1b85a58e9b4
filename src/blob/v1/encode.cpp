// SPDX-License-Identifier: Apache-2.0
// Block payloads from blocks: the write half of encode.hpp (sender recovery
// and signing payloads); the read half is decode.cpp.
#include "blob/v1/encode.hpp"

#include <fmt/format.h>

#include "ethereum/signature.hpp"
#include "ethereum/tx_encoding.hpp"

namespace blob::v1 {

using common::Error;

void PutBlockPayloadHead(const ethereum::Block& block, common::Bytes& w) {
  common::putBigEndian(w, block.Transactions.size() & 0xFFFF, 2);
  common::putBigEndian(w, block.Time() & 0xFFFFFFFF, 4);
  const auto hash = block.Hash();
  w.insert(w.end(), hash.begin(), hash.end());
}

Error EncodeBlockForCompression(const ethereum::Block& block, common::Bytes& w) {
  const auto& txs = block.Transactions;
  PutBlockPayloadHead(block, w);
  for (size_t i = 0; i < txs.size(); ++i) {
    if (auto e = EncodeTxForCompression(txs[i], w)) {
      return Error::wrap(fmt::format("could not encode transaction #{}: ", i), e);
    }
  }
  return {};
}

Error EncodeTxForCompression(const ethereum::Transaction& tx, common::Bytes& w) {
  auto from = ethereum::GetFrom(tx);
  if (!from) return from.error();
  const size_t mark = w.size();
  w.insert(w.end(), from->begin(), from->end());
  if (auto e = ethereum::AppendTxForSigning(w, tx)) {
    w.resize(mark);
    return e;
  }
  return {};
}

}  // namespace blob::v1
