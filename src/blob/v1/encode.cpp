// SPDX-License-Identifier: Apache-2.0
// Block payloads from blocks: the write half of encode.hpp (sender recovery
// and signing payloads); the read half is decode.cpp.
#include "blob/v1/encode.hpp"

#include <fmt/format.h>

#include "ethereum/rlp.hpp"
#include "ethereum/signature.hpp"
#include "ethereum/tx_encoding.hpp"

namespace blob::v1 {

using common::Error;

// Builds block payloads, and separately bounds a payload's length without building it.
// EncodeBlockForCompression writes the head and then has EncodeTxForCompression append one entry
// per transaction; these writers only append to the caller's buffer. BoundPayloadSize walks the
// RLP framing instead and adds up the same layout from constants, so a change to the head or the
// sender field must be made in both places.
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
  // Marked before the sender goes in, so a failure in the signing payload also removes the sender
  // and w returns to its length on entry.
  const size_t mark = w.size();
  w.insert(w.end(), from->begin(), from->end());
  if (auto e = ethereum::AppendTxForSigning(w, tx)) {
    w.resize(mark);
    return e;
  }
  return {};
}

namespace {

constexpr int64_t kPayloadHeadSize = 2 + 4 + 32;
constexpr int64_t kSenderSize = 20;

// The position of the calldata among a transaction's fields, by type; -1 for
// a type the payload cannot carry.
int dataField(uint8_t type) noexcept {
  // Positions count from 0. A legacy transaction has nonce, gas price, gas limit, recipient and
  // value before its calldata, hence 5. The access list type puts a chain id in front, and the
  // dynamic fee type also splits the gas price into two fields.
  switch (type) {
    case ethereum::kLegacyTxType: return 5;
    case ethereum::kAccessListTxType: return 6;
    case ethereum::kDynamicFeeTxType:
    case ethereum::kSetCodeTxType: return 7;
    default: return -1;
  }
}

}  // namespace

std::optional<PayloadSizeBounds> BoundPayloadSize(common::ByteView rlpBlock) noexcept {
  ethereum::RlpReader top(rlpBlock);
  ethereum::RlpReader block{common::ByteView{}};
  ethereum::RlpReader txs{common::ByteView{}};
  ethereum::RlpValue header;
  // The block's items are read in order: the header is stepped over to reach the transaction list,
  // and nothing after that list is looked at.
  if (top.list(block) || block.next(header) || block.list(txs)) return std::nullopt;
  PayloadSizeBounds b{kPayloadHeadSize, kPayloadHeadSize};
  while (!txs.atEnd()) {
    ethereum::RlpValue tx;
    if (txs.next(tx)) return std::nullopt;
    common::ByteView fields = tx.content;
    uint8_t type = ethereum::kLegacyTxType;
    int64_t encoded = static_cast<int64_t>(tx.size);
    if (tx.kind != ethereum::RlpKind::List) {
      // A typed transaction: a string holding the type byte and a list.
      if (tx.content.empty()) return std::nullopt;
      type = tx.content[0];
      auto list = ethereum::ReadRlpValue(tx.content.subspan(1), true);
      if (!list || list->kind != ethereum::RlpKind::List) return std::nullopt;
      fields = list->content;
      // The string's own length prefix is left out, because the payload carries only the type byte
      // and the list.
      encoded = static_cast<int64_t>(tx.content.size());
    }
    const int index = dataField(type);
    if (index < 0) return std::nullopt;
    ethereum::RlpReader items(fields, true);
    ethereum::RlpValue item;
    // Reads index + 1 items, so item ends up holding the calldata: six reads for a legacy
    // transaction.
    for (int i = 0; i <= index; ++i) {
      if (items.next(item)) return std::nullopt;
    }
    if (item.kind == ethereum::RlpKind::List) return std::nullopt;
    // For one legacy transaction with 100 bytes of calldata and a tx.size of 212, the floor is 38
    // + 20 + 100 = 158 and the ceiling 38 + 20 + 212 = 270.
    b.floor += kSenderSize + static_cast<int64_t>(item.content.size());
    b.ceiling += kSenderSize + encoded;
  }
  return b;
}

}  // namespace blob::v1
