// SPDX-License-Identifier: Apache-2.0
// Block payloads back into decoded blocks (see decode.hpp).
#include "blob/v1/decode.hpp"

#include <fmt/format.h>

#include "ethereum/tx_encoding.hpp"

namespace blob::v1 {

using common::Error;

// Turns one block payload back into a block record, reading strictly forward through the caller's
// reader. The fixed head comes first, and its transaction count decides how many entries follow,
// each read by DecodeTxFromUncompressed as a sender and then the transaction. Both functions leave
// the reader just past what they consumed, so entries need no length of their own.
common::Result<rebuild::DecodedBlockData> DecodeBlockFromUncompressed(common::ByteReader& r) {
  uint64_t nbTxs = 0;
  if (auto e = r.readBigEndian(2, nbTxs)) return Error::wrap("could not decode nb txs: ", e);
  uint64_t timestamp = 0;
  if (auto e = r.readBigEndian(4, timestamp)) return Error::wrap("could not decode timestamp: ", e);
  rebuild::DecodedBlockData out;
  if (r.readSome(out.BlockHash) == 0) return Error::wrap("could not read the block hash: ", common::ErrEOF());
  out.Timestamp = timestamp;
  // The count came from two bytes, so at most 65535 senders are allocated here, whatever the input
  // claims.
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
