// SPDX-License-Identifier: Apache-2.0
// v0 blobs: unpacking, header, decompression into block views, block and
// transaction decoding, and their failure texts.
#include "blob/v0/blob.hpp"

#include <string>

#include <gtest/gtest.h>

#include "blob/v0/block.hpp"
#include "blob_v0/writer/v0_writer.hpp"
#include "ethereum/rlp.hpp"

namespace {

using common::Bytes;
using common::ByteView;
using ethereum::RlpItem;
using v0test::HeaderV0;
using v0test::PackV0;

// A fixed value, not computed from kDict. The tests need only the header and the store entry to
// carry the same 32 bytes.
const Bytes kChecksum(32, 0xAB);
const Bytes kDict = {'d', 'i', 'c', 't', 0xFD, 0xFE, 0xFF};

dictionary::Store storeWithDict() {
  dictionary::Store s(2);
  EXPECT_FALSE(s.Add(0, kChecksum, kDict));
  return s;
}

// The text for success matches none of the expected errors, so an unexpected success fails the
// comparison with a readable message instead of reading a missing error.
template <typename T>
std::string errorOf(const common::Result<T>& r) {
  return r ? "<ok>" : r.error().text();
}

// The arguments may be temporaries: the views stay valid until the end of the full expression, and
// the result holds copies.
Bytes concat(std::initializer_list<ByteView> parts) {
  Bytes out;
  for (auto p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// ---- packing --------------------------------------------------------------

TEST(V0Unpack, PaddingMarkerAndTrailingZeroWords) {
  Bytes payload30(30);
  for (size_t i = 0; i < 30; ++i) payload30[i] = static_cast<uint8_t>(i + 1);
  // Builds the word by hand: one zero byte, 30 payload bytes and the marker, 32 in total. The
  // marker counts itself plus the zeros after it within its word, so here it is 1.
  Bytes word = {0x00};
  word.insert(word.end(), payload30.begin(), payload30.end());
  word.push_back(1);  // marker 1 alone
  EXPECT_EQ(PackV0(payload30), word);
  // Whole zero words after the marker must not change the result, as a blob may be longer than its
  // packed data.
  for (int extra = 0; extra < 3; ++extra) {
    Bytes blob = word;
    blob.insert(blob.end(), 32 * extra, 0);
    auto r = blob::v0::UnpackAlign(blob);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(*r, payload30);
  }

  // 31 bytes: marker 31 and 30 zeros fill a second word.
  const Bytes payload31(31, 0x5A);
  const Bytes packed31 = PackV0(payload31);
  ASSERT_EQ(packed31.size(), 64u);
  EXPECT_EQ(packed31[32], 0);
  EXPECT_EQ(packed31[33], 31);
  EXPECT_EQ(Bytes(packed31.begin() + 34, packed31.end()), Bytes(30, 0));
  EXPECT_EQ(*blob::v0::UnpackAlign(packed31), payload31);

  // Byte 0 of a word is dropped unchecked; payloads ending in zeros survive.
  for (size_t n = 0; n < 70; ++n) {
    Bytes p(n, 0);
    if (n > 0) p[0] = 7;
    Bytes packed = PackV0(p);
    packed[0] = 0xEE;
    auto r = blob::v0::UnpackAlign(packed);
    ASSERT_TRUE(r) << n;
    EXPECT_EQ(*r, p) << n;
  }
}

TEST(V0Unpack, Failures) {
  Bytes lastTwo(32, 0);
  lastTwo[31] = 2;  // no zero after it, so the marker must be 1
  // Five payload bytes leave 26 bytes in the word, so the packed marker is 26 at index 6. Writing
  // 9 at index 30 makes that the last non-zero byte, and it is then taken as the marker.
  Bytes markerTooSmall = PackV0(Bytes(5, 9));
  markerTooSmall[31] = 0;
  markerTooSmall[30] = 9;  // 9 with one zero after it: want 2
  struct Case {
    Bytes in;
    std::string err;
  };
  const Case cases[] = {
      {Bytes(33, 1), "invalid data length; expected multiple of 32"},
      {Bytes(31, 1), "invalid data length; expected multiple of 32"},
      {lastTwo, "invalid padding length"},
      {markerTooSmall, "invalid padding length"},
      {{}, "invalid padding length"},            // no marker at all
      {Bytes(96, 0), "invalid padding length"},  // only zero bytes
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(blob::v0::UnpackAlign(c.in)), c.err);
}

// ---- header and decompression -----------------------------------------------

TEST(V0Header, LayoutLittleEndian) {
  Bytes raw = HeaderV0(kChecksum, {{10}, {20, 0x030201}});
  // The checksum and a two-byte batch count take 34 bytes. Each batch then has a two-byte block
  // count and three bytes per block size: 2 + 3 = 5 for the first, 2 + 6 = 8 for the second, 47 in
  // all.
  EXPECT_EQ(raw.size(), 34u + 5 + 8);
  EXPECT_EQ(Bytes(raw.begin() + 32, raw.begin() + 34), (Bytes{0x02, 0x00}));
  EXPECT_EQ(Bytes(raw.end() - 3, raw.end()), (Bytes{0x01, 0x02, 0x03}));
  raw.push_back(0x99);  // the stream begins here
  common::ByteReader r(raw);
  blob::v0::Header h;
  const auto res = h.ReadFrom(r);
  ASSERT_FALSE(res.err);
  // The returned count, the stored size and the reader position must agree, because decompression
  // starts where the header ends. The extra byte shows that nothing past it is consumed.
  EXPECT_EQ(res.n, 47);
  EXPECT_EQ(h.byteSizeUnpacked, 47);
  EXPECT_EQ(r.position(), 47u);
  EXPECT_EQ(Bytes(h.DictChecksum.begin(), h.DictChecksum.end()), kChecksum);
  EXPECT_EQ(h.table, (std::vector<std::vector<uint32_t>>{{10}, {20, 0x030201}}));
}

TEST(V0Decompress, CutsBlocksInTableOrder) {
  Bytes content(70);
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i);
  const auto store = storeWithDict();
  for (const uint8_t level : std::initializer_list<uint8_t>{0, 1, 8}) {
    // The table covers 60 of the 70 content bytes, in two batches that are flattened into one
    // sequence of three blocks.
    const Bytes payload =
        concat({HeaderV0(kChecksum, {{10}, {20, 30}}), v0test::CompressLegacy(content, kDict, level)});
    auto r = blob::v0::DecompressBlob(PackV0(payload), store);
    ASSERT_TRUE(r) << r.error().text();
    ASSERT_EQ(r->blocks.size(), 3u);
    const size_t offsets[] = {0, 10, 30, 60};
    for (size_t i = 0; i < 3; ++i) {
      // Compares addresses, not only bytes: the blocks are views into the decompressed content and
      // not copies.
      EXPECT_EQ(r->blocks[i].data(), r->content().data() + offsets[i]);
      EXPECT_EQ(r->blocks[i].size(), offsets[i + 1] - offsets[i]);
    }
    EXPECT_EQ(Bytes(r->content().begin(), r->content().end()), content);  // trailing 10 bytes ignored by the cut
    // The views follow the buffer when the result is moved.
    blob::v0::DecompressedBlob moved = std::move(r).value();
    // Block 1 starts at offset 10 and the content counts up from 0, so its first byte is 10. Only
    // the moved object is read from here on, since r has given up its buffer.
    EXPECT_EQ(moved.blocks[1][0], 10);
  }
  // No batches: no blocks.
  auto empty = blob::v0::DecompressBlob(PackV0(concat({HeaderV0(kChecksum, {}), Bytes{0, 0, 1, 'x'}})), store);
  ASSERT_TRUE(empty) << empty.error().text();
  EXPECT_TRUE(empty->blocks.empty());
}

TEST(V0Decompress, Failures) {
  const auto store = storeWithDict();
  // A three-byte stream header followed by four content bytes, which is the 4 in the last error
  // text below.
  const Bytes body = {0x00, 0x00, 0x00, 'a', 'b', 'c', 'd'};
  // The two sizes add up to exactly those four bytes, so cases built on this header fail for
  // another reason than the table.
  const Bytes hdr = HeaderV0(kChecksum, {{2, 2}});
  struct Case {
    Bytes payload;
    std::string err;
  };
  // The EOF texts depend on where the input stops. Ten bytes end inside the checksum, which is an
  // unexpected EOF. Thirty-two complete it, so the next read finds nothing and reports a plain
  // EOF. Dropping the header's last byte cuts a block size in two. The last table asks for 2 + 2 +
  // 1 = 5 bytes of the four that exist.
  const Case cases[] = {
      {Bytes(10, 0xAB), "failed to read blob header: unexpected EOF"},
      {Bytes(32, 0xAB), "failed to read blob header: EOF"},
      {Bytes(hdr.begin(), hdr.end() - 1), "failed to read blob header: unexpected EOF"},
      {concat({HeaderV0(Bytes(32, 0xCD), {}), body}), "dictionary not found"},
      {concat({hdr, Bytes{0x00, 0x01, 0x00}}), "failed to decompress blob body: unsupported compressor version"},
      {hdr, "failed to decompress blob body: failed to read header: EOF"},
      {concat({HeaderV0(kChecksum, {{2}, {2, 1}}), body}),
       "invalid block table: blocks take 5 bytes but the decompressed stream holds only 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(blob::v0::DecompressBlob(PackV0(c.payload), store)), c.err);
  EXPECT_EQ(errorOf(blob::v0::DecompressBlob(Bytes(33, 0), store)), "invalid data length; expected multiple of 32");

  // A store without a version-0 entry fails as the store says; an empty
  // version-0 entry gives the usual not-found text.
  const Bytes blob = PackV0(concat({hdr, body}));
  EXPECT_EQ(errorOf(blob::v0::DecompressBlob(blob, dictionary::Store(0))), "unrecognized blob version");
  auto v1only = dictionary::SingletonStore(kDict, 1);
  ASSERT_TRUE(v1only);
  EXPECT_EQ(errorOf(blob::v0::DecompressBlob(blob, *v1only)), "dictionary not found");
}

// ---- blocks and transactions ------------------------------------------------

Bytes rlpList(const std::vector<RlpItem>& items) {
  Bytes out;
  ethereum::RlpWriter w(out);
  ethereum::EncodeRlpItem(w, RlpItem::List(items));
  return out;
}
RlpItem str(std::initializer_list<uint8_t> b) { return RlpItem::String(Bytes(b)); }
// Each item is the single byte 0x01, which is acceptable as a number. In the cases with a wrong
// count, the count is thus the only thing to object to.
std::vector<RlpItem> nItems(size_t n) { return std::vector<RlpItem>(n, str({0x01})); }

// Callers often pass a temporary payload and inspect the result afterwards, so the decoded data
// must not refer back to the input.
common::Result<blob::rebuild::DecodedBlockData> decodeBlock(const Bytes& payload) {
  common::ByteReader r(payload);
  return blob::v0::DecodeBlockFromUncompressed(r);
}

TEST(V0Block, TimestampOnly) {
  // The timestamp is eight bytes, lowest first. No transaction count follows it: transactions are
  // read until the input ends, so a payload that stops here is a valid empty block.
  auto b = decodeBlock(Bytes{0x01, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_TRUE(b) << b.error().text();
  EXPECT_EQ(b->Timestamp, 1u);
  EXPECT_TRUE(b->Txs.empty());
  EXPECT_EQ(b->BlockHash, common::Hash32{});
  // Nothing at all gives a plain EOF, while seven of the eight bytes give an unexpected one.
  EXPECT_EQ(errorOf(decodeBlock({})), "could not decode timestamp: EOF");
  EXPECT_EQ(errorOf(decodeBlock(Bytes(7, 1))), "could not decode timestamp: unexpected EOF");
}

TEST(V0Block, TransactionFailures) {
  const Bytes ts(8, 0);
  const Bytes legacy7 = rlpList(nItems(7));
  auto typed = [](uint8_t type, size_t n) { return concat({Bytes{type}, rlpList(nItems(n))}); };
  std::vector<RlpItem> dynamic9 = nItems(9);
  // The ninth field of a dynamic-fee transaction is its access list, so it has to be a list for
  // this transaction to decode and let the failure fall on a later one.
  dynamic9[8] = RlpItem::List({});
  const Bytes dynamic = concat({Bytes{2}, rlpList(dynamic9)});
  std::vector<RlpItem> listNonce = nItems(7);
  // Fields 0 and 2 are the nonce and the gas. Both get the wrong kind of item, and the expected
  // text names both, joined by a newline: conversion goes on after the first bad field.
  listNonce[0] = RlpItem::List({});
  listNonce[2] = RlpItem::List({});
  struct Case {
    Bytes txs;
    std::string err;
  };
  // The accepted field counts are 7 for legacy, 8 for type 1 and 9 for type 2, and the wrong
  // counts lie next to them. An empty list is already refused at its first byte, 0xC0, before any
  // fields are counted.
  const Case cases[] = {
      {{0x00}, "could not decode transaction #0: unexpected first byte: 0"},
      {{0x03}, "could not decode transaction #0: unexpected first byte: 3"},
      {{0xC0}, "could not decode transaction #0: unexpected first byte: c0"},
      {rlpList(nItems(6)), "could not decode transaction #0: unexpected number of field"},
      {rlpList(nItems(9)), "could not decode transaction #0: unexpected number of field"},
      {typed(1, 9), "could not decode transaction #0: invalid number of field for an access list transaction"},
      {typed(2, 8), "could not decode transaction #0: invalid number of field for a dynamic transaction"},
      // The third transaction fails: two were decoded before it.
      {concat({legacy7, dynamic, typed(1, 7)}),
       "could not decode transaction #2: invalid number of field for an access list transaction"},
      {concat({legacy7, Bytes{0x02}}), "could not decode transaction #1: EOF"},
      {rlpList(listNonce),
       "could not decode transaction #0: unsupported type uint64 for nonce\n"
       "unsupported type uint64 for gas"},
  };
  // The eight timestamp bytes come first, so each error arises in the transactions.
  for (const auto& c : cases) EXPECT_EQ(errorOf(decodeBlock(concat({ts, c.txs}))), c.err);
}

TEST(V0Block, ItemLayoutsAndSenderRule) {
  const RlpItem to = RlpItem::String(Bytes(20, 0x22));
  const RlpItem fromLong = RlpItem::String(concat({Bytes{0x99}, Bytes(20, 0x11)}));  // 21 bytes: last 20 kept
  const RlpItem fromShort = str({0x01, 0x02});                                       // right-aligned
  const RlpItem accessList = RlpItem::List(
      {RlpItem::List({RlpItem::String(Bytes(20, 0x33)), RlpItem::List({RlpItem::String(Bytes(32, 0x44))})})});
  // The sender is an item of its own, between gas and recipient. The scalar fields have distinct
  // values, so two swapped fields would be noticed below.
  const Bytes legacy = rlpList({str({0x05}), str({0x06}), str({0x07}), fromLong, to, str({0x08}), str({0xAA, 0xBB})});
  const Bytes al = concat({Bytes{1}, rlpList({str({0x05}), str({0x06}), str({0x07}), fromShort, RlpItem::String({}),
                                              str({0x08}), str({}), accessList})});
  // Two fee fields, the tip cap and then the fee cap, stand where the other layouts have one gas
  // price. That moves the sender from index 3 to index 4.
  const Bytes df = concat({Bytes{2}, rlpList({str({0x05}), str({0x06}), str({0x07}), str({0x09}), fromLong, to,
                                              str({0x08}), str({0xCC}), accessList})});
  // The timestamp bytes 0x10, 0x27 read lowest first give 0x2710, which is 10000.
  auto b = decodeBlock(concat({Bytes{0x10, 0x27, 0, 0, 0, 0, 0, 0}, legacy, al, df}));
  ASSERT_TRUE(b) << b.error().text();
  EXPECT_EQ(b->Timestamp, 10000u);
  ASSERT_EQ(b->Txs.size(), 3u);
  ethereum::EthAddress wantLong, wantShort{};
  wantLong.fill(0x11);
  wantShort[18] = 0x01;
  wantShort[19] = 0x02;
  // Covers both sender lengths: the 21-byte item loses its leading 0x99, and the two-byte item
  // lands in bytes 18 and 19 with zeros before it.
  EXPECT_EQ(b->Froms, (std::vector<ethereum::EthAddress>{wantLong, wantShort, wantLong}));

  const auto& l = std::get<ethereum::LegacyTx>(b->Txs[0]);
  EXPECT_EQ(l.Nonce, 5u);
  EXPECT_EQ(l.GasPrice, ethereum::BigInt::fromU64(6));
  EXPECT_EQ(l.Gas, 7u);
  ASSERT_TRUE(l.To);
  EXPECT_EQ(Bytes(l.To->begin(), l.To->end()), to.str);
  EXPECT_EQ(l.Value, ethereum::BigInt::fromU64(8));
  EXPECT_EQ(l.Data, (Bytes{0xAA, 0xBB}));
  // The v0 items carry no signature, so these fields stay unset in the record until ToStd puts the
  // sender into R.
  EXPECT_FALSE(l.V || l.R || l.S);

  const auto& a = std::get<ethereum::AccessListTx>(b->Txs[1]);
  // The layout has no chain id item either. Unset is kept apart from zero here, as it is for the
  // missing recipient.
  EXPECT_FALSE(a.ChainID);
  EXPECT_FALSE(a.To);  // contract creation
  EXPECT_EQ(a.GasPrice, ethereum::BigInt::fromU64(6));
  ASSERT_EQ(a.AccessList.size(), 1u);
  EXPECT_EQ(a.AccessList[0].StorageKeys.size(), 1u);

  const auto& d = std::get<ethereum::DynamicFeeTx>(b->Txs[2]);
  EXPECT_FALSE(d.ChainID);
  EXPECT_EQ(d.GasTipCap, ethereum::BigInt::fromU64(6));
  EXPECT_EQ(d.GasFeeCap, ethereum::BigInt::fromU64(7));
  EXPECT_EQ(d.Gas, 9u);
  EXPECT_EQ(d.Value, ethereum::BigInt::fromU64(8));
  EXPECT_EQ(d.Data, (Bytes{0xCC}));
  // Both transactions were built from the same access list item, so the two typed layouts must
  // decode it alike.
  EXPECT_EQ(d.AccessList, a.AccessList);

  // Rebuilt: zero parent hash, the timestamp in the header.
  const ethereum::Block rebuilt = b->ToStd();
  EXPECT_EQ(rebuilt.Head.ParentHash, common::Hash32{});
  EXPECT_EQ(rebuilt.Head.Time, 10000u);
  EXPECT_EQ(rebuilt.Transactions.size(), 3u);
}

TEST(V0Block, ReadTxAsRlpFraming) {
  // A typed and a legacy transaction stand back to back without a separator. Each call must
  // consume exactly one of them, or the next call would start in the wrong place.
  const Bytes raw = concat({Bytes{2}, rlpList(nItems(9)), rlpList(nItems(7))});
  common::ByteReader r(raw);
  auto first = blob::v0::ReadTxAsRlp(r);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->type, 2);
  EXPECT_EQ(first->fields.size(), 9u);
  auto second = blob::v0::ReadTxAsRlp(r);
  ASSERT_TRUE(second);
  // A legacy transaction has no type byte in the input. Its first byte already belongs to the
  // list, and type 0 is reported for it.
  EXPECT_EQ(second->type, 0);
  EXPECT_EQ(second->fields.size(), 7u);
  EXPECT_TRUE(r.empty());
  // Reading from a used-up reader is an error, so a loop over transactions has to test for the end
  // of input before each call.
  EXPECT_EQ(errorOf(blob::v0::ReadTxAsRlp(r)), "could not read the first byte: EOF");
}

}  // namespace
