// SPDX-License-Identifier: Apache-2.0
// Block payloads as views; see payload_view.hpp for what is accepted.
#include "blob/v1/payload_view.hpp"

#include "ethereum/rlp.hpp"
#include "ethereum/types.hpp"

namespace blob::v1 {

namespace {

using ethereum::RlpKind;
using ethereum::RlpValue;

constexpr size_t kCountLen = 2;
constexpr size_t kTimestampLen = 4;
constexpr size_t kFixedLen = kCountLen + kTimestampLen + rebuild::kHashLen;
constexpr size_t kMaxU64Len = 8;
constexpr uint8_t kEmptyList = 0xC0;

// Items of one list, read with the framing checks of the record decoder.
class Items {
 public:
  explicit Items(common::ByteView content) noexcept : in_(content) {}

  [[nodiscard]] bool atEnd() const noexcept { return pos_ >= in_.size(); }
  [[nodiscard]] size_t position() const noexcept { return pos_; }

  // The next item; false at the end or on a framing error.
  bool next(RlpValue& v) noexcept {
    if (atEnd()) return false;
    auto r = ethereum::ReadRlpValue(in_.subspan(pos_), true);
    if (!r) return false;
    v = *r;
    pos_ += v.size;
    return true;
  }

 private:
  common::ByteView in_;
  size_t pos_ = 0;
};

bool isString(const RlpValue& v) noexcept { return v.kind != RlpKind::List; }

// A number whose encoding is its own canonical re-encoding.
bool isNumber(const RlpValue& v) noexcept { return isString(v) && (v.content.empty() || v.content[0] != 0); }
bool isU64(const RlpValue& v) noexcept { return isNumber(v) && v.content.size() <= kMaxU64Len; }
bool isRecipient(const RlpValue& v) noexcept {
  return isString(v) && (v.content.empty() || v.content.size() == rebuild::kAddressLen);
}

// [[address, [key...]]...] with 20-byte addresses and 32-byte keys, and
// exactly two items per entry.
bool isAccessList(const RlpValue& v) noexcept {
  if (v.kind != RlpKind::List) return false;
  Items entries(v.content);
  RlpValue entry;
  while (!entries.atEnd()) {
    if (!entries.next(entry) || entry.kind != RlpKind::List) return false;
    Items pair(entry.content);
    RlpValue address, keys;
    if (!pair.next(address) || !isString(address) || address.content.size() != rebuild::kAddressLen) return false;
    if (!pair.next(keys) || keys.kind != RlpKind::List || !pair.atEnd()) return false;
    Items ks(keys.content);
    RlpValue key;
    while (!ks.atEnd()) {
      if (!ks.next(key) || !isString(key) || key.content.size() != rebuild::kHashLen) return false;
    }
  }
  return true;
}

// [[chainId, address, nonce, yParity, r, s]...] with 20-byte addresses and
// a y parity of at most one byte, exactly six items per entry.
bool isAuthList(const RlpValue& v) noexcept {
  if (v.kind != RlpKind::List) return false;
  Items entries(v.content);
  RlpValue entry;
  while (!entries.atEnd()) {
    if (!entries.next(entry) || entry.kind != RlpKind::List) return false;
    Items items(entry.content);
    RlpValue chainId, address, nonce, yParity, r, s;
    if (!items.next(chainId) || !isNumber(chainId)) return false;
    if (!items.next(address) || !isString(address) || address.content.size() != rebuild::kAddressLen) return false;
    if (!items.next(nonce) || !isU64(nonce)) return false;
    if (!items.next(yParity) || !isNumber(yParity) || yParity.content.size() > 1) return false;
    if (!items.next(r) || !isNumber(r) || !items.next(s) || !isNumber(s) || !items.atEnd()) return false;
  }
  return true;
}

enum class Field : uint8_t { Number, U64, Recipient, Data, AccessList, AuthList, Unread };

bool fits(Field f, const RlpValue& v) noexcept {
  switch (f) {
    case Field::Number: return isNumber(v);
    case Field::U64: return isU64(v);
    case Field::Recipient: return isRecipient(v);
    case Field::Data: return isString(v);
    case Field::AccessList: return isAccessList(v);
    case Field::AuthList: return isAuthList(v);
    case Field::Unread: return isString(v);
  }
  return false;
}

using F = Field;
// Item layouts by kind (the order of the signing payloads).
constexpr Field kDynamicFee[] = {F::Number,    F::U64,    F::Number, F::Number,    F::U64,
                                 F::Recipient, F::Number, F::Data,   F::AccessList};
constexpr Field kSetCode[] = {F::Number,    F::U64,    F::Number, F::Number,     F::U64,
                              F::Recipient, F::Number, F::Data,   F::AccessList, F::AuthList};
constexpr Field kAccessList[] = {F::Number, F::U64, F::Number, F::U64, F::Recipient, F::Number, F::Data, F::AccessList};
constexpr Field kLegacy[] = {F::U64,  F::Number, F::U64,    F::Recipient, F::Number,
                             F::Data, F::Unread, F::Unread, F::Unread};
constexpr size_t kLegacyReadItems = 6;

// Checks the items of one signing payload's list against a layout. The list
// holds either every item of the layout or only the first `shortCount`;
// `copied` becomes the encoding of its first `keep` items, the part that the
// rebuilt transaction keeps.
bool viewItems(common::ByteView content, std::span<const Field> layout, size_t shortCount, size_t keep,
               common::ByteView& copied) noexcept {
  Items items(content);
  size_t count = 0;
  RlpValue v;
  while (!items.atEnd()) {
    if (count == layout.size() || !items.next(v) || !fits(layout[count], v)) return false;
    if (++count == keep) copied = content.first(items.position());
  }
  return count == layout.size() || count == shortCount;
}

}  // namespace

bool ViewBlockPayload(common::ByteView payload, rebuild::BlockView& out) {
  out.Txs.clear();
  if (payload.size() < kFixedLen) return false;
  const uint8_t* p = payload.data();
  const size_t nbTxs = size_t{p[0]} << 8 | p[1];
  out.Timestamp = uint64_t{p[2]} << 24 | uint64_t{p[3]} << 16 | uint64_t{p[4]} << 8 | p[5];
  out.BlockHash = p + kCountLen + kTimestampLen;
  size_t pos = kFixedLen;
  for (size_t i = 0; i < nbTxs; ++i) {
    if (payload.size() - pos <= rebuild::kAddressLen) return false;  // sender and at least one byte
    rebuild::TxView tx;
    tx.From = p + pos;
    pos += rebuild::kAddressLen;
    const uint8_t first = p[pos];
    size_t typeLen = 0;
    if (first == ethereum::kDynamicFeeTxType || first == ethereum::kAccessListTxType ||
        first == ethereum::kSetCodeTxType) {
      tx.Type = first;
      typeLen = 1;
    } else if (first <= kEmptyList) {
      return false;
    }
    auto list = ethereum::ReadRlpValue(payload.subspan(pos + typeLen));
    if (!list || list->kind != RlpKind::List) return false;
    bool ok = false;
    switch (tx.Type) {
      case ethereum::kDynamicFeeTxType:
        ok = viewItems(list->content, kDynamicFee, std::size(kDynamicFee), std::size(kDynamicFee), tx.Fields);
        break;
      case ethereum::kSetCodeTxType:
        ok = viewItems(list->content, kSetCode, std::size(kSetCode), std::size(kSetCode), tx.Fields);
        break;
      case ethereum::kAccessListTxType:
        ok = viewItems(list->content, kAccessList, std::size(kAccessList), std::size(kAccessList), tx.Fields);
        break;
      default: ok = viewItems(list->content, kLegacy, kLegacyReadItems, kLegacyReadItems, tx.Fields); break;
    }
    if (!ok) return false;
    pos += typeLen + list->size;
    out.Txs.push_back(tx);
  }
  return true;
}

}  // namespace blob::v1
