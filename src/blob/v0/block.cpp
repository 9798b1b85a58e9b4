// SPDX-License-Identifier: Apache-2.0
// v0 block and transaction decoding.
//
// The first byte of a transaction selects its kind: 1 or 2 is a type byte,
// anything above 0xC0 opens a legacy list (the byte is given back to the RLP
// decoder). The list is decoded into items, and a table indexed by type picks
// the kind decoder, which checks the item count and converts every item with
// TryCast, collecting all failures.
#include <array>

#include <fmt/format.h>

#include "blob/v0/block.hpp"
#include "ethereum/tx_encoding.hpp"

namespace blob::v0 {

namespace {

using ethereum::EthAddress;
using ethereum::RlpItem;
using ethereum::TryCast;
using ethereum::TxData;
using Items = std::vector<RlpItem>;

constexpr size_t kTimestampBytes = 8;
constexpr uint8_t kLegacyListMin = 0xC0;  // a legacy list's prefix is above this
// The sender is one of the items, between gas and to; V, R and S are not, so a rebuilt transaction
// gets its R and S later.
constexpr size_t kLegacyNbFields = 7;
constexpr size_t kAccessListNbFields = 8;
constexpr size_t kDynamicFeeNbFields = 9;

using KindDecoder = common::Result<TxData> (*)(const Items&, EthAddress&);
// Indexed by the type that ReadTxAsRlp sets, so the order must stay legacy (0), access list (1),
// dynamic fee (2).
constexpr std::array<KindDecoder, 3> kKindDecoders = {decodeLegacyTx, decodeAccessListTx, decodeDynamicFeeTx};

// Gives the record only when no conversion failed; otherwise the joined error takes its place.
common::Result<TxData> withErrors(TxData tx, const std::vector<common::Error>& errs) {
  if (auto err = common::Error::join(errs)) return err;
  return tx;
}

}  // namespace

// The count is checked before anything else because the items are then indexed directly. The
// sender goes out through from, as the record has no field for it.
common::Result<TxData> decodeLegacyTx(const Items& f, EthAddress& from) {
  if (f.size() != kLegacyNbFields) return common::Error("unexpected number of field");
  ethereum::LegacyTx tx;
  // A braced list is evaluated from left to right and to its end, so every item is converted even
  // after a failure and the errors stand in field order. A bad nonce and a bad value are reported
  // together.
  const std::vector<common::Error> errs = {
      TryCast(tx.Nonce, f[0], "nonce"), TryCast(tx.GasPrice, f[1], "gas-price"),
      TryCast(tx.Gas, f[2], "gas"),     TryCast(from, f[3], "from"),
      TryCast(tx.To, f[4], "to"),       TryCast(tx.Value, f[5], "value"),
      TryCast(tx.Data, f[6], "data"),
  };
  return withErrors(std::move(tx), errs);
}

common::Result<TxData> decodeAccessListTx(const Items& f, EthAddress& from) {
  if (f.size() != kAccessListNbFields) return common::Error("invalid number of field for an access list transaction");
  ethereum::AccessListTx tx;
  // Items 0 to 6 are laid out as in a legacy transaction; the access list follows as item 7.
  const std::vector<common::Error> errs = {
      TryCast(tx.Nonce, f[0], "nonce"), TryCast(tx.GasPrice, f[1], "gas-price"),
      TryCast(tx.Gas, f[2], "gas"),     TryCast(from, f[3], "from"),
      TryCast(tx.To, f[4], "to"),       TryCast(tx.Value, f[5], "value"),
      TryCast(tx.Data, f[6], "data"),   TryCast(tx.AccessList, f[7], "access-list"),
  };
  return withErrors(std::move(tx), errs);
}

// Two fee caps replace the single gas price, so gas and everything after it sit one place later
// than in the other kinds: the sender is f[4], not f[3].
common::Result<TxData> decodeDynamicFeeTx(const Items& f, EthAddress& from) {
  if (f.size() != kDynamicFeeNbFields) return common::Error("invalid number of field for a dynamic transaction");
  ethereum::DynamicFeeTx tx;
  const std::vector<common::Error> errs = {
      TryCast(tx.Nonce, f[0], "nonce"),
      TryCast(tx.GasTipCap, f[1], "gas-tip-cap"),
      TryCast(tx.GasFeeCap, f[2], "gas-fee-cap"),
      TryCast(tx.Gas, f[3], "gas"),
      TryCast(from, f[4], "from"),
      TryCast(tx.To, f[5], "to"),
      TryCast(tx.Value, f[6], "value"),
      TryCast(tx.Data, f[7], "data"),
      TryCast(tx.AccessList, f[8], "access-list"),
  };
  return withErrors(std::move(tx), errs);
}

common::Result<TxRlp> ReadTxAsRlp(common::ByteReader& r) {
  uint8_t first = 0;
  if (!r.readByte(first)) return common::Error::wrap("could not read the first byte: ", common::ErrEOF());
  TxRlp out;
  if (first == ethereum::kAccessListTxType || first == ethereum::kDynamicFeeTxType) {
    out.type = first;
  } else if (first > kLegacyListMin) {
    // For a legacy transaction the first byte is itself the list prefix, so DecodeRlpList has to
    // see it again; a type byte stays consumed. F8 is given back, 02 is not, and C0, an empty
    // list, is refused below.
    r.unreadByte();
    out.type = ethereum::kLegacyTxType;
  } else {
    return common::errorf("unexpected first byte: {:x}", first);
  }
  auto items = ethereum::DecodeRlpList(r);
  if (!items) return items.error();
  out.fields = std::move(items).value();
  return out;
}

common::Result<TxData> DecodeTxFromUncompressed(common::ByteReader& r, EthAddress& from) {
  auto rlp = ReadTxAsRlp(r);
  if (!rlp) return rlp.error();
  // ReadTxAsRlp yields only the three known types, which keeps the index inside the table.
  return kKindDecoders[rlp->type](rlp->fields, from);
}

// The payload has no transaction count: after the 8-byte timestamp, transactions are read until
// the reader is empty, so a payload of exactly 8 bytes is a block without transactions. One bad
// transaction fails the whole block.
common::Result<rebuild::DecodedBlockData> DecodeBlockFromUncompressed(common::ByteReader& r) {
  rebuild::DecodedBlockData block;
  if (auto err = r.readLittleEndian(kTimestampBytes, block.Timestamp)) {
    return common::Error::wrap("could not decode timestamp: ", err);
  }
  while (!r.empty()) {
    EthAddress from{};
    auto tx = DecodeTxFromUncompressed(r, from);
    // The number in the message counts from zero: it is how many transactions were decoded before
    // this one.
    if (!tx)
      return common::Error::wrap(fmt::format("could not decode transaction #{}: ", block.Txs.size()), tx.error());
    // Both lists grow together, and only after a successful decode, so that Froms[i] stays the
    // sender of Txs[i].
    block.Txs.push_back(std::move(tx).value());
    block.Froms.push_back(from);
  }
  return block;
}

}  // namespace blob::v0
