// SPDX-License-Identifier: Apache-2.0
// What a refusal runs, against its plain form, on block payloads.
//
// The one-pass recompression spliced from the writes' parses, and the
// restore resumed from it, against Reset + Write of all content and of the
// content before the last block: small-block chains and dealt blocks are
// where the write boundaries are dense.
//
// A refusal's restore put off until the compressor is needed again, against
// the same restore run inside the refusing Write. Two makers take the same
// calls: answers, refusals, blobs, estimates and every later compressor
// stream must be the same bytes. After each "full" answer the sequence goes
// one of four ways: Reset and refill; a smaller block written at once; probes
// with forceReset (the refused block, then a small one) before filling on;
// the compressor read right away (Compressor() carries the restore out).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "blob/v1/blob_maker.hpp"
#include "blob/v1/encode.hpp"
#include "ethereum/codec.hpp"
#include "payloads.hpp"
#include "support/block_sequences.hpp"
#include "support/blocks.hpp"
#include "support/fixtures.hpp"

namespace blob::v1 {
namespace {

using common::Bytes;
using common::ByteView;

std::unique_ptr<BlobMaker> newMaker(int64_t limit, bool deferred) {
  auto bm = BlobMaker::NewBlobMaker(limit, testsupport::fixturePath("dict/dict.bin"));
  EXPECT_TRUE(bm.ok()) << bm.error().text();
  if (!bm) return nullptr;
  (*bm)->SetDeferredRestores(deferred);
  return std::move(bm).value();
}

bool same(ByteView a, ByteView b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

class Pair {
 public:
  explicit Pair(int64_t limit) : lazy_(newMaker(limit, true)), eager_(newMaker(limit, false)) {}

  // Both makers write; the answers must agree. Returns the answer.
  bool write(ByteView rlp, bool forceReset, const std::string& what) {
    auto a = lazy_->Write(rlp, forceReset);
    auto b = eager_->Write(rlp, forceReset);
    EXPECT_EQ(a.ok(), b.ok()) << what;
    if (!a.ok() || !b.ok()) {
      EXPECT_EQ(a.ok() ? "" : a.error().text(), b.ok() ? "" : b.error().text()) << what;
      return false;
    }
    EXPECT_EQ(*a, *b) << what;
    const Refusal &ra = lazy_->LastRefusal(), &rb = eager_->LastRefusal();
    EXPECT_EQ(ra.emptyBlob, rb.emptyBlob) << what;
    EXPECT_EQ(ra.byContent, rb.byContent) << what;
    EXPECT_EQ(ra.size, rb.size) << what;
    expectSameBlob(what);
    return *a;
  }

  // What a host reads after "full": the blob, and estimates on the side.
  void expectSameBlob(const std::string& what) {
    EXPECT_EQ(lazy_->Len(), eager_->Len()) << what;
    auto a = lazy_->Bytes();
    auto b = eager_->Bytes();
    ASSERT_TRUE(a.ok()) << what << ": " << a.error().text();
    ASSERT_TRUE(b.ok()) << what << ": " << b.error().text();
    EXPECT_TRUE(same(*a, *b)) << what;
    const Bytes piece(3000, 0x5A);
    EXPECT_EQ(*lazy_->RawCompressedSize(piece), *eager_->RawCompressedSize(piece)) << what;
  }

  // The compressors' state (carries a put-off restore out).
  void expectSameCompressor(const std::string& what) {
    const lzss::Compressor& a = lazy_->Compressor();
    const lzss::Compressor& b = eager_->Compressor();
    EXPECT_FALSE(a.RestorePending()) << what;
    EXPECT_TRUE(same(a.Bytes(), b.Bytes())) << what << ": streams of " << a.Len() << " and " << b.Len() << " bytes";
    EXPECT_TRUE(same(a.WrittenBytes(), b.WrittenBytes())) << what;
    EXPECT_EQ(a.Bypassing(), b.Bypassing()) << what;
  }

  // Whether the lazy maker put its last restore off, and its recompression.
  bool pending() const { return lazy_->RestorePending(); }
  bool recompressionPending() const { return lazy_->RecompressionPending(); }

  void reset() {
    lazy_->Reset();
    eager_->Reset();
  }

 private:
  std::unique_ptr<BlobMaker> lazy_, eager_;
};

struct Deferred {
  size_t restores = 0;        // refusals that put their restore off
  size_t recompressions = 0;  // and their recompression (length told)
};

// Fills blobs from `blocks` and, after each "full", takes the next of the
// four ways.
Deferred run(const std::vector<Bytes>& blocks, int64_t limit) {
  Pair p(limit);
  const Bytes small = testsupport::blockRlp(7, 7, {});
  size_t refusals = 0;
  Deferred deferred;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const std::string at = "block " + std::to_string(i);
    if (p.write(blocks[i], false, at)) {
      p.expectSameCompressor(at);
      continue;
    }
    if (p.pending()) ++deferred.restores;
    if (p.recompressionPending()) ++deferred.recompressions;
    switch (refusals++ % 4) {
      case 0:  // the usual host: the blob is done, the block opens the next
        p.reset();
        p.write(blocks[i], false, at + " in the next blob");
        p.expectSameCompressor(at + " in the next blob");
        break;
      case 1:  // a smaller block fills the rest
        p.write(small, false, at + ", then a small block");
        p.expectSameCompressor(at + ", then a small block");
        break;
      case 2:  // probes first, then filling on
        p.write(blocks[i], true, at + " probed");
        p.write(small, true, at + ", a small block probed");
        p.expectSameCompressor(at + " after the probes");
        break;
      default:  // the compressor read at once
        p.expectSameCompressor(at + " read at once");
        p.reset();
        break;
    }
  }
  return deferred;
}

using payloads::payloadOf;

void expectSame(const lzss::Compressor& a, const lzss::Compressor& b, const std::string& what) {
  EXPECT_TRUE(same(a.Bytes(), b.Bytes())) << what << ": streams of " << a.Len() << " and " << b.Len() << " bytes";
  EXPECT_TRUE(same(a.WrittenBytes(), b.WrittenBytes())) << what;
}

// For each count of payloads: written one by one, recompressed, restored to
// all but the last; against Reset + Write of the same content. The length
// told beforehand (RecompressedLen), when told (counted in toldCount), is
// the length made.
void spliceAgainstPlain(const std::vector<Bytes>& rlps, const std::vector<size_t>& counts, size_t& toldCount) {
  const Bytes dict = testsupport::readFixture("dict/dict.bin");
  std::vector<Bytes> payloads;
  for (const Bytes& rlp : rlps) payloads.push_back(payloadOf(rlp));
  auto plain = lzss::NewCompressor(dict);
  ASSERT_TRUE(plain.ok());
  for (const size_t count : counts) {
    const std::string at = std::to_string(count) + " payloads";
    auto spliced = lzss::NewCompressor(dict);
    ASSERT_TRUE(spliced.ok());
    Bytes content, before;
    for (size_t k = 0; k < count; ++k) {
      before = content;
      content.insert(content.end(), payloads[k].begin(), payloads[k].end());
      ASSERT_TRUE((*spliced)->Write(payloads[k]).ok());
    }
    const std::optional<int> told = (*spliced)->RecompressedLen();
    ASSERT_TRUE((*spliced)->Recompress().ok());
    if (told) {
      EXPECT_EQ(*told, (*spliced)->Len()) << at;
      ++toldCount;
    }
    (*plain)->Reset();
    ASSERT_TRUE((*plain)->Write(content).ok());
    expectSame(**spliced, **plain, at + ", recompressed");
    ASSERT_TRUE((*spliced)->RestorePrefix(before).ok());
    (*plain)->Reset();
    ASSERT_TRUE((*plain)->Write(before).ok());
    expectSame(**spliced, **plain, at + ", restored");
  }
}

TEST(Refusal, SpliceOnSmallBlockChain) {
  size_t told = 0;
  spliceAgainstPlain(block_sequences::smallBlockChain(600), {2, 17, 90, 600}, told);
  EXPECT_GT(told, 0u);
}

TEST(Refusal, SpliceOnDealtBlocks) {
  const auto blocks = block_sequences::dealtBlocks(block_sequences::mainnetBlocks(BLOB_FIXTURES_DIR), 2);
  size_t told = 0;
  spliceAgainstPlain(std::vector<Bytes>(blocks.begin(), blocks.begin() + 300), {5, 55, 300}, told);
  EXPECT_GT(told, 0u);
}

std::vector<Bytes> mainnetRlps() {
  std::vector<Bytes> out;
  for (const auto& file : testsupport::mainnetBlockFiles())
    out.push_back(testsupport::mainnetBlockWithoutBlobTxs(file));
  return out;
}

// n random bytes, about one in `reserved` of them 0xFE or 0xFF (which cost
// more than a byte each: such content compresses to more than its length).
Bytes noise(uint64_t& x, size_t n, unsigned reserved = 128) {
  Bytes out(n);
  for (auto& b : out) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    b = static_cast<uint8_t>(x >> 56);
    if ((x & 0xFFFF) % reserved == 0) b = static_cast<uint8_t>(0xFE + (x >> 20 & 1));
  }
  return out;
}

// Shapes where the recompressed length needs more than the writes'
// crossings: content entered in the raw form and written raw after it
// (incompressible calldata, then small blocks), and a long transaction
// repeated at the end of consecutive blocks (its safe point far from the
// write's end). The mainnet blocks hold a boundary whose parse stays out of
// step with the next write's for long.
struct Shape {
  const char* name;
  std::vector<Bytes> (*blocks)();
  int64_t limit;
};

std::vector<Bytes> noiseThenSmallBlocks() {
  const auto chain = block_sequences::smallBlockChain(200);
  std::vector<Bytes> out;
  uint64_t x = 0x9E3779B97F4A7C15u;
  size_t c = 0;
  for (uint64_t t = 0; t < 8; ++t) {
    const unsigned reserved[] = {128, 30, 10};
    out.push_back(
        testsupport::blockRlp(t, t, {testsupport::dynamicFeeTx(t, noise(x, 26000 + 700 * t, reserved[t % 3]))}));
    for (size_t k = 0; k < 25; ++k) out.push_back(chain[c++]);
  }
  return out;
}

std::vector<Bytes> repeatedLongTx() {
  uint64_t x = 0xD1B54A32D192ED03u;
  const Bytes data = noise(x, 2600);
  const auto dealt = block_sequences::dealtBlocks(block_sequences::mainnetBlocks(BLOB_FIXTURES_DIR), 2);
  std::vector<Bytes> out;
  for (uint64_t t = 0; t < 60; ++t) {
    std::vector<ethereum::Transaction> txs;
    if (t % 5 == 4) txs.push_back(testsupport::dynamicFeeTx(t, noise(x, 300)));
    txs.push_back(testsupport::dynamicFeeTx(t % 3, data));
    out.push_back(t % 7 == 6 ? dealt[t] : testsupport::blockRlp(t, t, txs));
  }
  return out;
}

class RefusalShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(RefusalShapes, DeferredRestoreAndRecompression) {
  const Shape& shape = GetParam();
  const Deferred d = run(shape.blocks(), shape.limit);
  EXPECT_GT(d.recompressions, 0u) << shape.name;
}

INSTANTIATE_TEST_SUITE_P(Refusal, RefusalShapes,
                         ::testing::Values(Shape{"noiseThenSmallBlocks", noiseThenSmallBlocks, 32768},
                                           Shape{"repeatedLongTx", repeatedLongTx, 8192}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Refusal, DeferredRestoreOnMainnetBlocks) {
  const Deferred d = run(mainnetRlps(), 131072);
  EXPECT_GT(d.restores, 0u);
  EXPECT_GT(d.recompressions, 0u);
}

TEST(Refusal, DeferredRestoreOnDealtTwoTransactionBlocks) {
  const auto blocks = block_sequences::dealtBlocks(block_sequences::mainnetBlocks(BLOB_FIXTURES_DIR), 2);
  const size_t n = std::min<size_t>(blocks.size(), 600);
  EXPECT_GT(run(std::vector<Bytes>(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(n)), 32768).restores,
            0u);
}

// Incompressible blocks: the refusals end in the raw form, which the put-off
// restore leaves at once (the estimates read the form).
TEST(Refusal, DeferredRestoreOnRawFormRefusals) {
  std::vector<Bytes> blocks;
  uint64_t x = 0x2545F4914F6CDD1Du;
  for (uint64_t t = 0; t < 24; ++t) {
    Bytes noise(3000 + 500 * (t % 5));
    for (auto& b : noise) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      b = static_cast<uint8_t>(x >> 56);
    }
    blocks.push_back(testsupport::blockRlp(t, t, {testsupport::dynamicFeeTx(t, noise)}));
  }
  EXPECT_GT(run(blocks, 16384).restores, 0u);
}

}  // namespace
}  // namespace blob::v1
