// SPDX-License-Identifier: Apache-2.0
// Block, header and transaction RLP codecs and the block constructor.
//
// Decoding walks the fixed layouts with RlpReader (one level per call, so the
// input's nesting never drives recursion) and rejects anything a standard
// decoder rejects: non-canonical framing or integers, wrong item counts,
// fixed-size fields of the wrong length, unknown transaction types and bytes
// left after the value.
#include "ethereum/codec.hpp"

namespace ethereum {

namespace {

using common::Error;

// ---- Encoding -------------------------------------------------------------

// The kind's RLP list with its signature values (no type byte).
void encodeTxList(RlpWriter& w, const TxData& tx) {
  // RLP carries no field names, so the order written here must stay the one decodeTxFields reads.
  const size_t mark = w.beginList();
  std::visit(
      [&w](const auto& t) {
        using T = std::decay_t<decltype(t)>;
        // A legacy transaction has no chain id item; its id, if any, is folded into V.
        if constexpr (!std::is_same_v<T, LegacyTx>) w.big(t.ChainID);
        w.u64(t.Nonce);
        if constexpr (std::is_same_v<T, LegacyTx> || std::is_same_v<T, AccessListTx>) {
          w.big(t.GasPrice);
        } else {
          w.big(t.GasTipCap);
          w.big(t.GasFeeCap);
        }
        w.u64(t.Gas);
        // A blob transaction's To is a plain address and is written as is; for the other kinds it
        // is optional, and EncodeTo writes an empty string when it is absent.
        if constexpr (std::is_same_v<T, BlobTx>)
          w.bytes(t.To);
        else
          EncodeTo(w, t.To);
        w.big(t.Value);
        w.bytes(t.Data);
        if constexpr (!std::is_same_v<T, LegacyTx>) EncodeAccessList(w, t.AccessList);
        if constexpr (std::is_same_v<T, BlobTx>) {
          w.big(t.BlobFeeCap);
          // The hashes form a list nested in the transaction's, so it needs its own mark, closed
          // before the outer one.
          const size_t hm = w.beginList();
          for (const auto& h : t.BlobHashes) w.bytes(h);
          w.endList(hm);
        }
        if constexpr (std::is_same_v<T, SetCodeTx>) EncodeAuthList(w, t.AuthList);
        w.big(t.V);
        w.big(t.R);
        w.big(t.S);
      },
      tx);
  w.endList(mark);
}

// Writes 15 fixed fields, then as much of the optional tail as is needed. Header::HashOf hashes
// exactly these bytes, so a change of order or of the tail rule changes block hashes.
void encodeHeader(RlpWriter& w, const Header& h) {
  const size_t mark = w.beginList();
  w.bytes(h.ParentHash);
  w.bytes(h.UncleHash);
  w.bytes(h.Coinbase);
  w.bytes(h.Root);
  w.bytes(h.TxHash);
  w.bytes(h.ReceiptHash);
  w.bytes(h.Bloom);
  w.big(h.Difficulty);
  w.big(h.Number);
  w.u64(h.GasLimit);
  w.u64(h.GasUsed);
  w.u64(h.Time);
  w.bytes(h.Extra);
  w.bytes(h.MixDigest);
  w.bytes(h.Nonce);
  // Optional tail: written up to the last present field; a gap (a later field
  // present without an earlier one) is filled with the zero value.
  const int last = h.RequestsHash       ? 6
                   : h.ParentBeaconRoot ? 5
                   : h.ExcessBlobGas    ? 4
                   : h.BlobGasUsed      ? 3
                   : h.WithdrawalsHash  ? 2
                   : h.BaseFee          ? 1
                                        : 0;
  // Stands in for a missing hash inside the tail. With ParentBeaconRoot set but not
  // WithdrawalsHash, last is 5 and the second tail item is this zero hash; leaving it out would
  // shift the later fields into the wrong places.
  const Hash zero{};
  if (last >= 1) w.big(h.BaseFee);
  if (last >= 2) w.bytes(h.WithdrawalsHash ? *h.WithdrawalsHash : zero);
  if (last >= 3) w.u64(h.BlobGasUsed.value_or(0));
  if (last >= 4) w.u64(h.ExcessBlobGas.value_or(0));
  if (last >= 5) w.bytes(h.ParentBeaconRoot ? *h.ParentBeaconRoot : zero);
  // No fallback is needed here: last is 6 only when RequestsHash is present.
  if (last >= 6) w.bytes(*h.RequestsHash);
  w.endList(mark);
}

// ---- Decoding -------------------------------------------------------------

Error decodeAccessList(RlpReader& r, AccessList& out) {
  // The nested readers start out empty, and the list call on the enclosing reader gives them their
  // content.
  RlpReader tuples(ByteView{}, true);
  if (auto e = r.list(tuples)) return e;
  while (!tuples.atEnd()) {
    RlpReader t(ByteView{}, true);
    if (auto e = tuples.list(t)) return e;
    // The tuple is appended before it is decoded, so after an error the output holds a partly
    // filled entry. That does no harm as long as callers drop the whole transaction on error, as
    // decodeKind does.
    AccessTuple& tuple = out.emplace_back();
    if (auto e = t.fixed(tuple.Address)) return e;
    RlpReader keys(ByteView{}, true);
    if (auto e = t.list(keys)) return e;
    while (!keys.atEnd()) {
      if (auto e = keys.fixed(tuple.StorageKeys.emplace_back())) return e;
    }
    // A tuple is exactly an address and a key list; a third item is an error.
    if (auto e = t.finish()) return e;
  }
  return {};
}

// Each authorization is a list of exactly six items, in the order EncodeAuthList writes them. As
// with access lists, entries read before an error stay in the output.
Error decodeAuthList(RlpReader& r, AuthorizationList& out) {
  RlpReader auths(ByteView{}, true);
  if (auto e = r.list(auths)) return e;
  while (!auths.atEnd()) {
    RlpReader a(ByteView{}, true);
    if (auto e = auths.list(a)) return e;
    SetCodeAuthorization& auth = out.emplace_back();
    if (auto e = a.big(auth.ChainID)) return e;
    if (auto e = a.fixed(auth.Address)) return e;
    if (auto e = a.u64(auth.Nonce)) return e;
    if (auto e = a.u8(auth.V)) return e;
    if (auto e = a.big(auth.R)) return e;
    if (auto e = a.big(auth.S)) return e;
    if (auto e = a.finish()) return e;
  }
  return {};
}

Error decodeHashList(RlpReader& r, std::vector<Hash>& out) {
  RlpReader hs(ByteView{}, true);
  if (auto e = r.list(hs)) return e;
  while (!hs.atEnd())
    if (auto e = hs.fixed(out.emplace_back())) return e;
  return {};
}

// Reads the items of a kind's list (the reader holds the list's content).
template <typename T>
Error decodeTxFields(RlpReader& r, T& t) {
  // From here on the branches mirror encodeTxList field by field; a field added to one must be
  // added to the other at the same place.
  if constexpr (!std::is_same_v<T, LegacyTx>)
    if (auto e = r.big(t.ChainID)) return e;
  if (auto e = r.u64(t.Nonce)) return e;
  if constexpr (std::is_same_v<T, LegacyTx> || std::is_same_v<T, AccessListTx>) {
    if (auto e = r.big(t.GasPrice)) return e;
  } else {
    if (auto e = r.big(t.GasTipCap)) return e;
    if (auto e = r.big(t.GasFeeCap)) return e;
  }
  if (auto e = r.u64(t.Gas)) return e;
  if constexpr (std::is_same_v<T, BlobTx>) {
    if (auto e = r.fixed(t.To)) return e;
  } else if constexpr (std::is_same_v<T, SetCodeTx>) {
    // EIP-7702 transactions always have a recipient.
    EthAddress to{};
    // Reads into a local because To is optional in the type, while fixed wants a whole address. An
    // empty recipient is thus an error here, not a contract creation.
    if (auto e = r.fixed(to)) return e;
    t.To = to;
  } else {
    if (auto e = r.optAddress(t.To)) return e;
  }
  if (auto e = r.big(t.Value)) return e;
  if (auto e = r.bytes(t.Data)) return e;
  if constexpr (!std::is_same_v<T, LegacyTx>)
    if (auto e = decodeAccessList(r, t.AccessList)) return e;
  if constexpr (std::is_same_v<T, BlobTx>) {
    if (auto e = r.big(t.BlobFeeCap)) return e;
    if (auto e = decodeHashList(r, t.BlobHashes)) return e;
  }
  if constexpr (std::is_same_v<T, SetCodeTx>)
    if (auto e = decodeAuthList(r, t.AuthList)) return e;
  if (auto e = r.big(t.V)) return e;
  if (auto e = r.big(t.R)) return e;
  if (auto e = r.big(t.S)) return e;
  // Items left after S make the transaction invalid, so one with too many fields is not silently
  // cut short.
  return r.finish();
}

template <typename T>
common::Result<Transaction> decodeKind(RlpReader& list) {
  // Decoded into a local, so a failure part of the way leaves nothing behind.
  T t;
  if (auto e = decodeTxFields(list, t)) return e;
  return Transaction(TxData(std::move(t)));
}

// A typed transaction's binary form: type byte, then exactly one list.
common::Result<Transaction> decodeTyped(ByteView b) {
  if (b.empty()) return Error("typed transaction too short");
  const uint8_t type = b[0];
  RlpReader top(b.subspan(1));
  RlpReader list(ByteView{}, true);
  // Relies on the supported type numbers being contiguous. For other types the framing is not
  // looked at, so they end in the "not supported" error below rather than in a framing error. A
  // new type needs both this range and a case in the switch.
  if (type >= kAccessListTxType && type <= kSetCodeTxType) {
    if (auto e = top.list(list)) return e;
    if (auto e = top.finish()) return e;
  }
  switch (type) {
    case kAccessListTxType: return decodeKind<AccessListTx>(list);
    case kDynamicFeeTxType: return decodeKind<DynamicFeeTx>(list);
    case kBlobTxType: return decodeKind<BlobTx>(list);
    case kSetCodeTxType: return decodeKind<SetCodeTx>(list);
    default: return Error("transaction type not supported");
  }
}

// One transaction of a block's list: a legacy list or a typed string.
common::Result<Transaction> decodeTxValue(RlpReader& r) {
  // The outer RLP kind tells the two forms apart: a list is a legacy transaction, while a string
  // holds the type byte and the list. An empty string reaches decodeTyped and fails there as too
  // short.
  RlpValue v;
  if (auto e = r.next(v)) return e;
  if (v.kind == RlpKind::List) {
    RlpReader list(v.content, true);
    return decodeKind<LegacyTx>(list);
  }
  return decodeTyped(v.content);
}

// Accepts 15 to 21 items. The optional tail has no markers, so a field is known only by its
// position, and the header may end after any of them.
Error decodeHeader(RlpReader& r, Header& h) {
  RlpReader f(ByteView{}, true);
  if (auto e = r.list(f)) return e;
  if (auto e = f.fixed(h.ParentHash)) return e;
  if (auto e = f.fixed(h.UncleHash)) return e;
  if (auto e = f.fixed(h.Coinbase)) return e;
  if (auto e = f.fixed(h.Root)) return e;
  if (auto e = f.fixed(h.TxHash)) return e;
  if (auto e = f.fixed(h.ReceiptHash)) return e;
  if (auto e = f.fixed(h.Bloom)) return e;
  if (auto e = f.big(h.Difficulty)) return e;
  if (auto e = f.big(h.Number)) return e;
  if (auto e = f.u64(h.GasLimit)) return e;
  if (auto e = f.u64(h.GasUsed)) return e;
  if (auto e = f.u64(h.Time)) return e;
  if (auto e = f.bytes(h.Extra)) return e;
  if (auto e = f.fixed(h.MixDigest)) return e;
  if (auto e = f.fixed(h.Nonce)) return e;
  if (f.atEnd()) return {};
  if (auto e = f.big(h.BaseFee)) return e;
  if (f.atEnd()) return {};
  // emplace runs only once an item is known to be there, so absent fields stay unset and
  // encodeHeader writes the same number of items back.
  if (auto e = f.fixed(h.WithdrawalsHash.emplace())) return e;
  if (f.atEnd()) return {};
  if (auto e = f.u64(h.BlobGasUsed.emplace())) return e;
  if (f.atEnd()) return {};
  if (auto e = f.u64(h.ExcessBlobGas.emplace())) return e;
  if (f.atEnd()) return {};
  if (auto e = f.fixed(h.ParentBeaconRoot.emplace())) return e;
  if (f.atEnd()) return {};
  if (auto e = f.fixed(h.RequestsHash.emplace())) return e;
  // Only this last exit needs the check for surplus items; the earlier ones return because the
  // list is already at its end.
  return f.finish();
}

Error decodeWithdrawals(RlpReader& r, std::vector<Withdrawal>& out) {
  RlpReader ws(ByteView{}, true);
  if (auto e = r.list(ws)) return e;
  while (!ws.atEnd()) {
    RlpReader f(ByteView{}, true);
    if (auto e = ws.list(f)) return e;
    // As in the other list decoders, the entry is appended first and filled in place, so an error
    // can leave a partial last one.
    Withdrawal& w = out.emplace_back();
    if (auto e = f.u64(w.Index)) return e;
    if (auto e = f.u64(w.Validator)) return e;
    if (auto e = f.fixed(w.Address)) return e;
    if (auto e = f.u64(w.Amount)) return e;
    if (auto e = f.finish()) return e;
  }
  return {};
}

}  // namespace

// ---- Public -------------------------------------------------------------------

void EncodeAccessList(RlpWriter& w, const AccessList& al) {
  // Each entry is a two-item list: the address, then a list of its keys. An empty access list is
  // still written, as an empty list, because the fields after it are found by position.
  const size_t mark = w.beginList();
  for (const auto& t : al) {
    const size_t tm = w.beginList();
    w.bytes(t.Address);
    const size_t km = w.beginList();
    for (const auto& k : t.StorageKeys) w.bytes(k);
    w.endList(km);
    w.endList(tm);
  }
  w.endList(mark);
}

void EncodeAuthList(RlpWriter& w, const AuthorizationList& al) {
  const size_t mark = w.beginList();
  for (const auto& a : al) {
    const size_t am = w.beginList();
    w.big(a.ChainID);
    w.bytes(a.Address);
    w.u64(a.Nonce);
    // Written through the 64-bit path but read back with u8: RLP integers are minimal, so the
    // width of the C++ type does not show in the bytes.
    w.u64(a.V);
    w.big(a.R);
    w.big(a.S);
    w.endList(am);
  }
  w.endList(mark);
}

// An absent recipient means contract creation and becomes the empty string; the item itself must
// stay, or Value would be read as To.
void EncodeTo(RlpWriter& w, const std::optional<EthAddress>& to) {
  if (to)
    w.bytes(*to);
  else
    w.bytes({});
}

Bytes EncodeHeaderRlp(const Header& h) {
  Bytes out;
  // Only a starting capacity to save reallocations; a longer header still grows the buffer.
  out.reserve(640);
  RlpWriter w(out);
  encodeHeader(w, h);
  return out;
}

Hash Header::HashOf() const { return common::keccak256(EncodeHeaderRlp(*this)); }

// The form used inside a block: a legacy transaction is a bare list, a typed one is wrapped in an
// RLP string. decodeTxValue depends on this difference.
void EncodeTransactionRlp(RlpWriter& w, const Transaction& tx) {
  if (tx.Type() == kLegacyTxType) {
    encodeTxList(w, tx.Inner());
    return;
  }
  const size_t mark = w.beginString();
  // The type byte goes in without framing of its own, as the first byte of the string's content.
  w.rawByte(tx.Type());
  encodeTxList(w, tx.Inner());
  w.endString(mark);
}

Bytes EncodeTransactionRlp(const Transaction& tx) {
  Bytes out;
  RlpWriter w(out);
  EncodeTransactionRlp(w, tx);
  return out;
}

// The same content without the string wrapper around typed transactions. NewBlock feeds this form
// to the trie hasher; for legacy transactions it equals EncodeTransactionRlp.
Bytes EncodeTransactionBinary(const Transaction& tx) {
  Bytes out;
  RlpWriter w(out);
  // Pushed onto the buffer the writer appends to, so it has to come before the list.
  if (tx.Type() != kLegacyTxType) out.push_back(tx.Type());
  encodeTxList(w, tx.Inner());
  return out;
}

Bytes EncodeBlockRlp(const Block& b) {
  Bytes out;
  RlpWriter w(out);
  const size_t mark = w.beginList();
  encodeHeader(w, b.Head);
  const size_t txs = w.beginList();
  for (const auto& tx : b.Transactions) EncodeTransactionRlp(w, tx);
  w.endList(txs);
  const size_t uncles = w.beginList();
  for (const auto& u : b.Uncles) encodeHeader(w, u);
  w.endList(uncles);
  // Absent withdrawals give a block of three items, while present but empty ones give a fourth
  // item that is an empty list. DecodeBlockRlp keeps the two apart in the same way.
  if (b.Withdrawals) {
    const size_t ws = w.beginList();
    for (const auto& wd : *b.Withdrawals) {
      const size_t m = w.beginList();
      w.u64(wd.Index);
      w.u64(wd.Validator);
      w.bytes(wd.Address);
      w.u64(wd.Amount);
      w.endList(m);
    }
    w.endList(ws);
  }
  w.endList(mark);
  return out;
}

common::Result<Block> DecodeBlockRlp(ByteView rlp) {
  RlpReader top(rlp);
  RlpReader items(ByteView{}, true);
  if (auto e = top.list(items)) return e;
  // Bytes after the block are rejected before any of its content is decoded.
  if (auto e = top.finish()) return e;
  Block b;
  if (auto e = decodeHeader(items, b.Head)) return e;
  RlpReader txs(ByteView{}, true);
  if (auto e = items.list(txs)) return e;
  while (!txs.atEnd()) {
    auto tx = decodeTxValue(txs);
    // One bad transaction fails the whole block; nothing is skipped.
    if (!tx) return tx.error();
    b.Transactions.push_back(std::move(*tx));
  }
  RlpReader uncles(ByteView{}, true);
  if (auto e = items.list(uncles)) return e;
  while (!uncles.atEnd())
    if (auto e = decodeHeader(uncles, b.Uncles.emplace_back())) return e;
  if (!items.atEnd())
    if (auto e = decodeWithdrawals(items, b.Withdrawals.emplace())) return e;
  // Catches a fifth item, after the withdrawals.
  if (auto e = items.finish()) return e;
  return b;
}

// Takes the form EncodeTransactionRlp writes, so a typed transaction must come in its string
// wrapper, not in the bare binary form.
common::Result<Transaction> DecodeTransactionRlp(ByteView rlp) {
  RlpReader top(rlp);
  auto tx = decodeTxValue(top);
  if (!tx) return tx;
  if (auto e = top.finish()) return e;
  return tx;
}

// Overwrites TxHash, ReceiptHash and UncleHash in the given header and keeps its other fields. The
// block's Withdrawals stay unset, whatever WithdrawalsHash says.
Block NewBlock(Header head, std::vector<Transaction> txs, std::vector<Header> uncles, TrieHasher& hasher) {
  if (txs.empty()) {
    head.TxHash = kEmptyRootHash;
  } else if (hasher.DiscardsInput()) {
    // A hasher that ignores its input gives the same result without the transactions, so encoding
    // them all is spared.
    hasher.Reset();
    head.TxHash = hasher.Hash();
  } else {
    hasher.Reset();
    Bytes key;
    for (size_t i = 0; i < txs.size(); ++i) {
      key.clear();
      // The trie key is the RLP of the index: 0 gives 80, 1 gives 01 and 128 gives 81 80. The
      // buffer is reused, so without the clear above the keys would run together.
      RlpWriter(key).u64(i);
      // The hasher's error cannot change the block; a failing hasher simply
      // yields whatever hash it reports.
      (void)hasher.Update(key, EncodeTransactionBinary(txs[i]));
    }
    head.TxHash = hasher.Hash();
  }
  // Set even when there are transactions, as no receipts are passed in.
  head.ReceiptHash = kEmptyRootHash;
  if (uncles.empty()) {
    head.UncleHash = kEmptyUncleHash;
  } else {
    // The uncle hash is taken over the RLP list of complete headers, encoded just as in the block
    // body.
    Bytes enc;
    RlpWriter w(enc);
    const size_t m = w.beginList();
    for (const auto& u : uncles) encodeHeader(w, u);
    w.endList(m);
    head.UncleHash = common::keccak256(enc);
  }
  Block b;
  // The moves come last because the hashes above still read the transactions and uncles.
  b.Head = std::move(head);
  b.Transactions = std::move(txs);
  b.Uncles = std::move(uncles);
  return b;
}

common::Result<Bytes> DropBlobTransactions(ByteView rlp, size_t& dropped) {
  // Set first, so that the count is 0 when decoding fails too.
  dropped = 0;
  auto block = DecodeBlockRlp(rlp);
  if (!block) return block.error();
  auto& txs = block->Transactions;
  const size_t before = txs.size();
  std::erase_if(txs, [](const Transaction& t) { return t.Type() == kBlobTxType; });
  dropped = before - txs.size();
  // With nothing to drop, the caller gets a copy of its own bytes and the re-encoding is spared.
  if (dropped == 0) return Bytes(rlp.begin(), rlp.end());
  // Only the transaction list differs from the input. The header is written back as decoded, so
  // its TxHash is still the one of the full list.
  return EncodeBlockRlp(*block);
}

}  // namespace ethereum
