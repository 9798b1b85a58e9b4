// SPDX-License-Identifier: Apache-2.0
// Signing payloads, and decoding them back with TryCast.
#include "ethereum/tx_encoding.hpp"

#include <algorithm>
#include <string>

#include "ethereum/chainid.hpp"
#include "ethereum/codec.hpp"

namespace ethereum {

namespace {

using common::Error;

// ---- Signing payloads ---------------------------------------------------------

// The fields shared by types 2 and 4: chainId, nonce, tip, fee cap, gas, to, value, data, access list.
template <typename T>
void encodeFeeMarketFields(RlpWriter& w, const T& t) {
  // The order is part of what is signed: swapping two fields changes the hash, and recovery then
  // yields another address. decodeDynamicFeeTx and decodeSetCodeTx read the same fields at
  // positions 0 to 8.
  w.big(t.ChainID);
  w.u64(t.Nonce);
  w.big(t.GasTipCap);
  w.big(t.GasFeeCap);
  w.u64(t.Gas);
  EncodeTo(w, t.To);
  w.big(t.Value);
  w.bytes(t.Data);
  EncodeAccessList(w, t.AccessList);
}

// Writes the six items without opening a list, so that a protected transaction can add three more
// before its list is closed.
void encodeLegacyFields(RlpWriter& w, const LegacyTx& t) {
  w.u64(t.Nonce);
  w.big(t.GasPrice);
  w.u64(t.Gas);
  EncodeTo(w, t.To);
  w.big(t.Value);
  w.bytes(t.Data);
}

}  // namespace

Error AppendTxForSigning(Bytes& out, const Transaction& tx) {
  // The writer holds a reference to `out`, so direct pushes and writer calls append to the same
  // buffer in order. Marks are offsets, not pointers, and survive reallocation and any bytes that
  // `out` held before.
  RlpWriter w(out);
  const TxData& d = tx.Inner();
  if (const auto* t = std::get_if<DynamicFeeTx>(&d)) {
    // Pushed before beginList, so the type byte stands in front of the list and is not counted in
    // its length.
    out.push_back(kDynamicFeeTxType);
    const size_t m = w.beginList();
    encodeFeeMarketFields(w, *t);
    w.endList(m);
  } else if (const auto* a = std::get_if<AccessListTx>(&d)) {
    out.push_back(kAccessListTxType);
    const size_t m = w.beginList();
    w.big(a->ChainID);
    w.u64(a->Nonce);
    w.big(a->GasPrice);
    w.u64(a->Gas);
    EncodeTo(w, a->To);
    w.big(a->Value);
    w.bytes(a->Data);
    EncodeAccessList(w, a->AccessList);
    w.endList(m);
  } else if (const auto* l = std::get_if<LegacyTx>(&d)) {
    if (IsProtected(tx)) {
      const ChainID id = TxChainID(tx);
      // RLP has no sign, so a negative id cannot be written. This is tested before anything is
      // appended, which leaves `out` as it was.
      if (id.negative && !id.magnitude.isZero())
        return common::errorf("failed to encode transaction {}: rlp: cannot encode negative integer {}", FormatTx(tx),
                              id.toString());
      const size_t m = w.beginList();
      encodeLegacyFields(w, *l);
      // EIP-155: the chain id and two zeros stand where V, R and S would be, making 9 items. For
      // chain id 1 the list ends in 01 80 80.
      w.big(id.magnitude);
      w.u64(0);
      w.u64(0);
      w.endList(m);
    } else {
      // Without replay protection only the six fields are signed, so the payload names no chain.
      const size_t m = w.beginList();
      encodeLegacyFields(w, *l);
      w.endList(m);
    }
  } else if (const auto* s = std::get_if<SetCodeTx>(&d)) {
    out.push_back(kSetCodeTxType);
    const size_t m = w.beginList();
    encodeFeeMarketFields(w, *s);
    // The tenth item, after the nine shared with type 2.
    EncodeAuthList(w, s->AuthList);
    w.endList(m);
  } else {
    return common::errorf("Unknown type of transaction {}, {}", tx.Type(), FormatTx(tx));
  }
  return {};
}

common::Result<Bytes> EncodeTxForSigning(const Transaction& tx) {
  Bytes out;
  out.reserve(128 + tx.Data().size());
  if (auto e = AppendTxForSigning(out, tx)) return e;
  return out;
}

// ---- TryCast ---------------------------------------------------------------------

namespace {

template <typename T>
Error unsupported(std::string_view explainer) {
  return common::errorf("unsupported type {} for {}", TypeName<T>(), explainer);
}

// For a string found where a list is needed; the message carries the string's raw bytes as they
// are, without hex or escaping.
template <typename T>
Error notAList(const RlpItem& from, std::string_view explainer) {
  return common::errorf("could not decode {} (value {}, type {}) as type {}", explainer,
                        std::string_view(reinterpret_cast<const char*>(from.str.data()), from.str.size()),
                        TypeName<Bytes>(), TypeName<T>());
}

// The last N bytes of b, or b right-aligned in N zero bytes.
template <size_t N>
void rightAlign(std::array<uint8_t, N>& out, ByteView b) {
  // The fill supplies the padding for short input: with N = 20, the single byte 05 becomes 19 zero
  // bytes and 05. Of 21 bytes the first is dropped, and empty input leaves all zeros.
  out.fill(0);
  const size_t n = std::min(b.size(), N);
  std::copy(b.end() - static_cast<std::ptrdiff_t>(n), b.end(), out.end() - static_cast<std::ptrdiff_t>(n));
}

// Keeps the last 8 bytes of longer input, so 01 followed by seven zero bytes and 05 gives 5.
// Leading zeros are accepted, unlike in RlpReader::u64, and empty input gives 0.
uint64_t lowBits(ByteView b) noexcept {
  uint64_t v = 0;
  for (uint8_t c : b) v = (v << 8) | c;  // leading bytes shift out
  return v;
}

// Converts every item of a list into one entry of `into`, naming entry i "name[i]".
template <typename Vec>
Error castEach(Vec& into, const RlpItem& from, std::string_view explainer) {
  // Replaces whatever `into` held and fixes its size up front, so an empty list gives an empty
  // vector and entry i matches item i.
  into.assign(from.list.size(), {});
  std::vector<Error> errs;
  // A failed entry does not stop the loop; the errors of all the entries are joined, each under
  // its own index.
  for (size_t i = 0; i < from.list.size(); ++i)
    errs.push_back(TryCast(into[i], from.list[i], fmt::format("{}[{}]", explainer, i)));
  return Error::join(errs);
}

}  // namespace

Error TryCast(uint64_t& into, const RlpItem& from, std::string_view explainer) {
  if (from.isList) return unsupported<uint64_t>(explainer);
  into = lowBits(from.str);
  return {};
}

Error TryCast(uint8_t& into, const RlpItem& from, std::string_view explainer) {
  if (from.isList) return unsupported<uint8_t>(explainer);
  // Keeps the low 8 bits only: the bytes 01 02 give 2.
  into = static_cast<uint8_t>(lowBits(from.str));
  return {};
}

Error TryCast(BigInt& into, const RlpItem& from, std::string_view explainer) {
  if (from.isList) return unsupported<BigInt>(explainer);
  into = BigInt::fromBytes(from.str);
  return {};
}

Error TryCast(std::optional<BigInt>& into, const RlpItem& from, std::string_view explainer) {
  if (from.isList) return unsupported<std::optional<BigInt>>(explainer);
  // Always leaves a value, also for the empty string. An absent number, which RlpWriter::big
  // writes as the empty string, thus comes back as present.
  into = BigInt::fromBytes(from.str);
  return {};
}

Error TryCast(std::optional<EthAddress>& into, const RlpItem& from, std::string_view explainer) {
  if (from.isList) return unsupported<std::optional<EthAddress>>(explainer);
  // Only the empty string means no recipient (a contract creation). Any other length is accepted
  // and fitted to 20 bytes by rightAlign, where RlpReader::optAddress would refuse it.
  if (from.str.empty()) {
    into.reset();
  } else {
    rightAlign(into.emplace(), from.str);
  }
  return {};
}

Error TryCast(Bytes& into, const RlpItem& from, std::string_view explainer) {
  if (from.isList) return unsupported<Bytes>(explainer);
  into = from.str;
  return {};
}

Error TryCast(EthAddress& into, const RlpItem& from, std::string_view explainer) {
  if (from.isList) return unsupported<EthAddress>(explainer);
  rightAlign(into, from.str);
  return {};
}

Error TryCast(Hash& into, const RlpItem& from, std::string_view explainer) {
  if (from.isList) return unsupported<Hash>(explainer);
  rightAlign(into, from.str);
  return {};
}

Error TryCast(std::vector<Hash>& into, const RlpItem& from, std::string_view explainer) {
  // The outer value must be a list; the items are then cast one by one with the overload for a
  // single hash.
  if (!from.isList) return notAList<std::vector<Hash>>(from, explainer);
  return castEach(into, from, explainer);
}

Error TryCast(AccessTuple& into, const RlpItem& from, std::string_view explainer) {
  if (!from.isList) return notAList<AccessTuple>(from, explainer);
  // Guards the two index accesses below. Items after the second are ignored.
  if (from.list.size() < 2)
    return common::errorf("could not decode {}: an access tuple needs 2 items, got {}", explainer, from.list.size());
  // Both casts run before the join, so a bad address does not hide a bad key list.
  return Error::join(TryCast(into.Address, from.list[0], fmt::format("{}.address", explainer)),
                     TryCast(into.StorageKeys, from.list[1], fmt::format("{}.storage-key", explainer)));
}

Error TryCast(AccessList& into, const RlpItem& from, std::string_view explainer) {
  if (!from.isList) return notAList<AccessList>(from, explainer);
  return castEach(into, from, explainer);
}

Error TryCast(SetCodeAuthorization& into, const RlpItem& from, std::string_view explainer) {
  constexpr size_t kAuthItems = 6;
  if (!from.isList) return notAList<SetCodeAuthorization>(from, explainer);
  // Items beyond the sixth are ignored; fewer would make the indexing below run past the end.
  if (from.list.size() < kAuthItems)
    return common::errorf("could not decode {}: an authorization needs {} items, got {}", explainer, kAuthItems,
                          from.list.size());
  const auto& it = from.list;
  // Positions 0 to 5 are chain id, address, nonce, V, R and S. All six are cast before the errors
  // are joined, so one failure reports every bad field.
  return Error::join({TryCast(into.ChainID, it[0], fmt::format("{}.chainID", explainer)),
                      TryCast(into.Address, it[1], fmt::format("{}.address", explainer)),
                      TryCast(into.Nonce, it[2], fmt::format("{}.nonce", explainer)),
                      TryCast(into.V, it[3], fmt::format("{}.y-parity", explainer)),
                      TryCast(into.R, it[4], fmt::format("{}.r", explainer)),
                      TryCast(into.S, it[5], fmt::format("{}.s", explainer))});
}

Error TryCast(AuthorizationList& into, const RlpItem& from, std::string_view explainer) {
  if (!from.isList) return notAList<AuthorizationList>(from, explainer);
  return castEach(into, from, explainer);
}

// ---- Payload decoders ------------------------------------------------------------

namespace {

// On success the reader stands right after the list. Bytes that follow are not checked here, so a
// caller can go on reading from there; on failure the reader has not moved past the list.
common::Result<std::vector<RlpItem>> readList(common::ByteReader& b) {
  auto items = DecodeRlpList(b);
  if (!items) return Error::wrap("could not rlp decode transaction: ", items.error());
  return items;
}

// Callers pass std::move(t) together with casts that fill t. That is sound because std::move only
// makes a reference: t is actually moved from below, when every cast in the argument list has
// already run.
template <typename T>
common::Result<TxData> finish(T&& t, const std::vector<Error>& errs) {
  if (auto e = Error::join(errs)) return e;
  return TxData(std::forward<T>(t));
}

}  // namespace

common::Result<TxData> decodeDynamicFeeTx(common::ByteReader& b) {
  auto items = readList(b);
  if (!items) return items.error();
  const auto& it = *items;
  // Exactly the nine signed fields; a list that also carries V, R and S has 12 items and is
  // refused. The signature members keep their initial values.
  if (it.size() != 9) return Error("invalid number of field for a dynamic transaction");
  DynamicFeeTx t;
  return finish(std::move(t),
                {TryCast(t.ChainID, it[0], "chainID"), TryCast(t.Nonce, it[1], "nonce"),
                 TryCast(t.GasTipCap, it[2], "gas-tip-cap"), TryCast(t.GasFeeCap, it[3], "gas-fee-cap"),
                 TryCast(t.Gas, it[4], "gas"), TryCast(t.To, it[5], "to"), TryCast(t.Value, it[6], "value"),
                 TryCast(t.Data, it[7], "data"), TryCast(t.AccessList, it[8], "access-list")});
}

common::Result<TxData> decodeAccessListTx(common::ByteReader& b) {
  auto items = readList(b);
  if (!items) return items.error();
  const auto& it = *items;
  // One item fewer than type 2, since a single gas price replaces the tip and the fee cap.
  if (it.size() != 8) return Error("invalid number of field for an access list transaction");
  AccessListTx t;
  return finish(std::move(t), {TryCast(t.ChainID, it[0], "chainID"), TryCast(t.Nonce, it[1], "nonce"),
                               TryCast(t.GasPrice, it[2], "gas-price"), TryCast(t.Gas, it[3], "gas"),
                               TryCast(t.To, it[4], "to"), TryCast(t.Value, it[5], "value"),
                               TryCast(t.Data, it[6], "data"), TryCast(t.AccessList, it[7], "access-list")});
}

common::Result<TxData> decodeLegacyTx(common::ByteReader& b) {
  auto items = readList(b);
  if (!items) return items.error();
  const auto& it = *items;
  // Six items are the unprotected payload, nine the protected one. Items 6 to 8 (chain id and two
  // zeros) are not read, so both forms give the same result for equal fields.
  if (it.size() != 9 && it.size() != 6) return Error("unexpected number of field");
  LegacyTx t;
  return finish(std::move(t), {TryCast(t.Nonce, it[0], "nonce"), TryCast(t.GasPrice, it[1], "gas-price"),
                               TryCast(t.Gas, it[2], "gas"), TryCast(t.To, it[3], "to"),
                               TryCast(t.Value, it[4], "value"), TryCast(t.Data, it[5], "data")});
}

common::Result<TxData> decodeSetCodeTx(common::ByteReader& b) {
  auto items = readList(b);
  if (!items) return items.error();
  const auto& it = *items;
  // The nine fields of a type 2 payload plus the authorization list at position 9.
  if (it.size() != 10) return Error("invalid number of field for a set code transaction");
  SetCodeTx t;
  return finish(std::move(t),
                {TryCast(t.ChainID, it[0], "chainID"), TryCast(t.Nonce, it[1], "nonce"),
                 TryCast(t.GasTipCap, it[2], "gas-tip-cap"), TryCast(t.GasFeeCap, it[3], "gas-fee-cap"),
                 TryCast(t.Gas, it[4], "gas"), TryCast(t.To, it[5], "to"), TryCast(t.Value, it[6], "value"),
                 TryCast(t.Data, it[7], "data"), TryCast(t.AccessList, it[8], "access-list"),
                 TryCast(t.AuthList, it[9], "authorization-list")});
}

common::Result<TxData> DecodeTxFromBytes(common::ByteReader& b) {
  if (b.empty()) return Error("empty buffer");
  uint8_t first = 0;
  if (!b.readByte(first)) return Error::wrap("could not read the first byte: ", common::ErrEOF());
  constexpr uint8_t kEmptyList = 0xC0;
  // Type bytes are far below 0xC0, where list prefixes start, so the first byte alone tells a
  // typed payload from a legacy one. For a typed one the reader now stands at the list, as the
  // decoders need.
  switch (first) {
    case kDynamicFeeTxType: return decodeDynamicFeeTx(b);
    case kAccessListTxType: return decodeAccessListTx(b);
    case kSetCodeTxType: return decodeSetCodeTx(b);
    default: break;
  }
  // 0xC0 itself is left out: it is the empty list, which cannot hold a transaction's fields.
  if (first > kEmptyList) {
    // A legacy payload has no type byte. The byte just read is the prefix of its list, so it is
    // put back for DecodeRlpList.
    b.unreadByte();
    return decodeLegacyTx(b);
  }
  // Reached by type bytes without a signing payload here, such as 3, and by string prefixes: 0x80
  // reports "unexpected first byte: 80".
  return common::errorf("unexpected first byte: {:x}", first);
}

}  // namespace ethereum
