// SPDX-License-Identifier: Apache-2.0
// The in-place writer against the record-building path: on mainnet blobs,
// on hand-made payloads at the edges of the copyable form, and on randomly
// damaged blobs, both give the same bytes or the same error text.
#include <gtest/gtest.h>

#include <random>

#include "blob/dispatch.hpp"
#include "blob/v1/blob_maker.hpp"
#include "blob/v1/decompress.hpp"
#include "blob/v1/encode.hpp"
#include "blob/v1/header.hpp"
#include "blob/v1/payload_view.hpp"
#include "dictionary/checksum.hpp"
#include "ethereum/codec.hpp"
#include "support/blocks.hpp"
#include "support/fixtures.hpp"
#include "support/raw_blob.hpp"

namespace {

using common::Bytes;

constexpr int64_t kLimit = 131072;

const Bytes& dict() {
  static const Bytes d = testsupport::readFixture("dict/dict.bin");
  return d;
}

dictionary::Store expanderStore() {
  dictionary::Store s = dictionary::NewStore();
  EXPECT_FALSE(s.Add(1, *dictionary::Checksum(dict(), 1), dict()));
  return s;
}

// Blobs filled by the maker from the given mainnet fixtures, first fit in order.
std::vector<Bytes> fillBlobs(const std::vector<std::string>& files) {
  std::vector<Bytes> out;
  auto bm = blob::v1::BlobMaker::NewBlobMaker(kLimit, testsupport::fixturePath("dict/dict.bin"));
  EXPECT_TRUE(bm.ok());
  const auto flush = [&] {
    if ((*bm)->Len() == 0) return;
    auto b = (*bm)->Bytes();
    EXPECT_TRUE(b.ok());
    out.emplace_back(b->begin(), b->end());
    (*bm)->Reset();
  };
  for (const auto& file : files) {
    const Bytes rlp = testsupport::mainnetBlockWithoutBlobTxs(file);
    auto ok = (*bm)->Write(rlp, false);
    EXPECT_TRUE(ok.ok());
    if (*ok) continue;
    flush();
    (void)(*bm)->Write(rlp, false);
  }
  flush();
  return out;
}

// A blob over raw content (stream stored uncompressed), one batch per entry.
Bytes rawBlob(const std::vector<int64_t>& batches, const Bytes& content) {
  static const auto checksum = *dictionary::Checksum(dict(), 1);
  return testsupport::rawStreamBlob(checksum, batches, content);
}

// Both paths on one blob: equal output, or equal error text.
void expectSame(const Bytes& blob, const dictionary::Store& store, blob::Workspace& ws) {
  auto plain = blob::DecompressBlobPlain(blob, store);
  auto fast = blob::DecompressBlob(blob, store, ws);
  ASSERT_EQ(plain.ok(), fast.ok()) << (plain.ok() ? fast.error().text() : plain.error().text());
  if (plain.ok()) {
    EXPECT_TRUE(std::equal(plain->begin(), plain->end(), fast->begin(), fast->end()));
  } else {
    EXPECT_EQ(plain.error().text(), fast.error().text());
  }
}

// The payload of one block: count, timestamp, hash, then sender + signing payload per entry.
Bytes payload(const std::vector<Bytes>& signingPayloads) {
  Bytes p = {0, static_cast<uint8_t>(signingPayloads.size()), 0x65, 0x43, 0x21, 0x00};
  p.resize(38, 0xAB);
  for (size_t i = 0; i < signingPayloads.size(); ++i) {
    Bytes from(20, 0);
    from[19 - i % 20] = static_cast<uint8_t>(0x11 + i);  // leading zero bytes, of varying number
    p.insert(p.end(), from.begin(), from.end());
    p.insert(p.end(), signingPayloads[i].begin(), signingPayloads[i].end());
  }
  return p;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& b : parts) out.insert(out.end(), b.begin(), b.end());
  return out;
}

// RLP list of the given encoded items.
Bytes list(std::initializer_list<Bytes> items) {
  Bytes content = cat(items);
  Bytes out;
  ethereum::AppendRlpPrefix(out, content.size(), 0xC0);
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes str(size_t n, uint8_t fill) {
  Bytes out;
  ethereum::AppendRlpPrefix(out, n, 0x80);
  out.insert(out.end(), n, fill);
  return out;
}

const Bytes kZero = {0x80};
const Bytes kAddr = str(20, 0x5A);
const Bytes kKey = str(32, 0x6B);

TEST(InPlaceRebuild, MainnetBlobsMatchTheRecordPath) {
  const auto store = expanderStore();
  const auto blobs = fillBlobs(testsupport::mainnetBlockFiles());
  ASSERT_GE(blobs.size(), 3u);
  blob::Workspace ws;
  // Twice over one Workspace: buffers grown by one blob are reused by the
  // others, and must not let old bytes through.
  for (int round = 0; round < 2; ++round) {
    for (const Bytes& b : blobs) expectSame(b, store, ws);
  }
  // Every mainnet block takes the in-place path.
  size_t viewed = 0;
  blob::rebuild::BlockView view;
  for (const Bytes& b : blobs) {
    auto resp = blob::v1::DecompressBlob(b, store, common::Flavor::Expander);
    ASSERT_TRUE(resp.ok()) << resp.error().text();
    for (const auto& p : resp->Blocks) {
      EXPECT_TRUE(blob::v1::ViewBlockPayload(p, view));
      viewed += view.Txs.size();
    }
  }
  EXPECT_GT(viewed, 1000u);
}

TEST(InPlaceRebuild, PayloadsAtTheEdgesOfTheCopyableForm) {
  const Bytes dynFee =
      list({{0x01}, kZero, kZero, kZero, kZero, kAddr, kZero, kZero, list({list({kAddr, list({kKey, kKey})})})});
  const Bytes legacy = list({kZero, str(2, 0x12), {0x05}, kAddr, kZero, str(60, 0x33)});
  const auto setCode = [](const Bytes& auth) {
    return cat({{0x04}, list({{0x01}, kZero, kZero, kZero, kZero, kAddr, kZero, kZero, list({}), list({auth})})});
  };
  const auto accessList = [](const Bytes& al) {
    return cat({{0x01}, list({kZero, kZero, kZero, kZero, kZero, kZero, kZero, al})});
  };
  struct Case {
    Bytes tx;
    bool copyable;
  };
  const Case cases[] = {
      {cat({{0x02}, dynFee}), true},
      {cat({{0x01}, list({{0x01}, kZero, kZero, kZero, kZero, kZero, str(3, 1), list({})})}), true},
      {legacy, true},
      {list({kZero, kZero, kZero, kZero, kZero, kZero, {0x01}, kZero, kZero}), true},  // EIP-155 legacy
      {setCode(list({{0x01}, kAddr, {0x07}, {0x01}, str(32, 0x21), str(31, 0x22)})), true},
      {setCode(list({{0x01}, kAddr, {0x07}, str(1, 0x9b), str(32, 0x21), str(31, 0x22)})), true},
      // outside the copyable form: the record path rebuilds the block or fails
      {list({{0x00}, kZero, kZero, kZero, kZero, kZero}), false},                                   // nonce 0x00
      {list({str(2, 0x00), kZero, kZero, kZero, kZero, kZero}), false},                             // leading zero
      {list({str(9, 0x01), kZero, kZero, kZero, kZero, kZero}), false},                             // 9-byte nonce
      {list({kZero, str(2, 0x00), str(9, 0x01), kZero, kZero, kZero}), false},                      // price, gas
      {list({kZero, kZero, kZero, str(19, 0x44), kZero, kZero}), false},                            // 19-byte recipient
      {list({kZero, kZero, kZero, str(21, 0x44), kZero, kZero}), false},                            // 21-byte recipient
      {list({kZero, kZero, kZero, kZero, kZero, kZero, list({}), kZero, kZero}), false},            // unread list
      {list({kZero, kZero, kZero, kZero, kZero, kZero, kZero}), false},                             // 7 items
      {list({list({}), list({}), kZero, kZero, kZero, kZero}), false},                              // lists for numbers
      {accessList(list({list({kAddr, list({}), kZero})})), false},                                  // 3-item tuple
      {accessList(list({list({str(19, 1), list({})})})), false},                                    // short address
      {accessList(list({list({kAddr, list({str(31, 1)})})})), false},                               // short key
      {accessList(list({list({kAddr})})), false},                                                   // 1-item tuple
      {accessList(kZero), false},                                                                   // not a list
      {setCode(list({{0x01}, kAddr, {0x07}, str(2, 0x01), str(32, 0x21), str(31, 0x22)})), false},  // y parity
      {setCode(list({{0x01}, kAddr, {0x07}, {0x01}, str(32, 0x21)})), false},                       // 5 items
      {setCode(list({{0x01}, str(20, 0), str(9, 1), {0x01}, kZero, kZero, kZero})), false},
      {cat({{0x02}, list({kZero, kZero, kZero, kZero, kZero, kZero, kZero, kZero})}), false},  // 8 items
      {cat({{0x03}, dynFee}), false},
      {{0xC0}, false},
      {{0x81, 0x05}, false},  // non-canonical, not a list
      {{0x02}, false},        // type byte, then nothing
  };
  const auto store = expanderStore();
  blob::Workspace ws;
  blob::rebuild::BlockView view;
  const Bytes good = payload({cases[0].tx});
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const Bytes single = payload({cases[i].tx});
    EXPECT_EQ(blob::v1::ViewBlockPayload(single, view), cases[i].copyable);
    expectSame(rawBlob({static_cast<int64_t>(single.size())}, single), store, ws);
    // Between copyable transactions, and after a copyable block in the same batch.
    const Bytes mixed = payload({legacy, cases[i].tx, cases[0].tx});
    expectSame(rawBlob({static_cast<int64_t>(mixed.size())}, mixed), store, ws);
    expectSame(rawBlob({static_cast<int64_t>(good.size() + single.size())}, cat({good, single})), store, ws);
  }
  // Blocks without transactions, and an empty blob.
  const Bytes empty = payload({});
  expectSame(rawBlob({static_cast<int64_t>(2 * empty.size()), 0}, cat({empty, empty})), store, ws);
  expectSame(rawBlob({}, {}), store, ws);
}

// The view reads each block while the content is cut into blocks: the
// scanner's limit on the transaction count, and batch sizes that end inside,
// before or after viewable blocks, give the record path's result.
TEST(InPlaceRebuild, BlockBoundariesFoundWhileViewing) {
  const auto store = expanderStore();
  blob::Workspace ws;
  const Bytes legacy = list({kZero, str(2, 0x12), {0x05}, kAddr, kZero, str(3, 0x33)});
  for (size_t n : {1024u, 1025u}) {
    SCOPED_TRACE(n);
    Bytes many = payload(std::vector<Bytes>(n, legacy));
    many[0] = static_cast<uint8_t>(n >> 8);
    many[1] = static_cast<uint8_t>(n);
    expectSame(rawBlob({static_cast<int64_t>(many.size())}, many), store, ws);
  }
  const Bytes a = payload({legacy, legacy});
  const Bytes b = payload({legacy});
  const auto la = static_cast<int64_t>(a.size()), lb = static_cast<int64_t>(b.size());
  const std::vector<std::vector<int64_t>> batches = {
      {la, lb},    {la + lb}, {la - 1, lb + 1}, {la + 1, lb - 1}, {la + lb - 1},  {la + lb + 1}, {la, lb, 0},
      {0, la, lb}, {la},      {la, lb, 38},     {la - 20},        {la + lb + 38},
  };
  for (const auto& sizes : batches) {
    SCOPED_TRACE(testing::Message() << sizes.size() << " " << sizes[0]);
    expectSame(rawBlob(sizes, cat({a, b})), store, ws);
    expectSame(rawBlob(sizes, cat({a, b, Bytes(3, 0)})), store, ws);  // bytes after the last block
  }
}

TEST(InPlaceRebuild, DamagedBlobsGiveTheSameBytesOrErrors) {
  const auto store = expanderStore();
  blob::Workspace ws;
  std::mt19937 rng(20261221);
  // One blob of two blocks with legacy, access-list, dynamic-fee and set-code transactions.
  const auto blobs = fillBlobs({"mainnet/14764013.rlp", "mainnet/22869878.rlp"});
  ASSERT_EQ(blobs.size(), 1u);
  // Damage in the content: the payload readers see it directly.
  auto resp = blob::v1::DecompressBlob(blobs[0], store, common::Flavor::Expander);
  ASSERT_TRUE(resp.ok()) << resp.error().text();
  const Bytes content(resp->RawPayload.begin(), resp->RawPayload.end());
  for (int i = 0; i < 100; ++i) {
    Bytes c = content;
    const int flips = 1 + static_cast<int>(rng() % 3);
    for (int f = 0; f < flips; ++f) c[rng() % c.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
    expectSame(rawBlob(resp->Header.BatchSizes, c), store, ws);
  }
  // Damage in the packed blob: header, stream and packing.
  const Bytes& packed = blobs[0];
  for (int i = 0; i < 40; ++i) {
    Bytes b = packed;
    b[rng() % b.size()] ^= static_cast<uint8_t>(1 << (rng() % 8));
    expectSame(b, store, ws);
  }
}

}  // namespace
