// SPDX-License-Identifier: Apache-2.0
// Sender recovery on several threads, and the reuse of a refused or probed
// block's payload: both must give exactly what the plain sequential maker
// gives, blobs and error texts alike.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "blob/v1/blob_maker.hpp"
#include "blob/v1/encode.hpp"
#include "ethereum/codec.hpp"
#include "support/blocks.hpp"
#include "support/fixtures.hpp"

namespace blob::v1 {
namespace {

using common::Bytes;

std::unique_ptr<BlobMaker> newMaker(int64_t limit, int threads) {
  auto bm = BlobMaker::NewBlobMaker(limit, testsupport::fixturePath("dict/dict.bin"));
  EXPECT_TRUE(bm.ok());
  EXPECT_FALSE((*bm)->SetRecoveryThreads(threads));
  return std::move(bm).value();
}

Bytes blobOf(BlobMaker& bm) {
  auto b = bm.Bytes();
  EXPECT_TRUE(b.ok());
  return b ? Bytes(b->begin(), b->end()) : Bytes{};
}

// A block of test-key transactions where #2 and #4 carry broken signatures
// (s above n/2, then r = 0): the first of them decides the error.
Bytes blockWithBadSignatures() {
  std::vector<ethereum::Transaction> txs;
  for (uint64_t k = 0; k < 6; ++k) txs.push_back(testsupport::dynamicFeeTx(k, Bytes(40, static_cast<uint8_t>(k))));
  auto& two = std::get<ethereum::DynamicFeeTx>(txs[2].Inner());
  two.S = ethereum::BigInt::fromBytes(Bytes(32, 0xFF));
  auto& four = std::get<ethereum::DynamicFeeTx>(txs[4].Inner());
  four.R = ethereum::BigInt::fromU64(0);
  return testsupport::blockRlp(9, 9, txs);
}

TEST(RecoveryThreads, ErrorsAsTheSequentialRun) {
  const Bytes bad = blockWithBadSignatures();
  auto one = newMaker(131072, 1);
  auto four = newMaker(131072, 4);
  auto a = one->Write(bad, false);
  auto b = four->Write(bad, false);
  ASSERT_FALSE(a.ok());
  ASSERT_FALSE(b.ok());
  EXPECT_EQ(b.error().text(), a.error().text());
  EXPECT_EQ(a.error().text().rfind("when re-encoding block for compression: could not encode transaction #2: ", 0), 0u)
      << a.error().text();
  // Both stay usable, and agree on the next blocks.
  for (const char* f : {"mainnet/14764013.rlp", "mainnet/15537394.rlp"}) {
    const Bytes block = testsupport::mainnetBlockWithoutBlobTxs(f);
    EXPECT_TRUE(*one->Write(block, false));
    EXPECT_TRUE(*four->Write(block, false));
  }
  EXPECT_EQ(blobOf(*four), blobOf(*one));
}

TEST(SenderCache, SameAnswersAndErrorsAsFreshRecovery) {
  const Bytes bad = blockWithBadSignatures();
  auto decoded = ethereum::DecodeBlockRlp(bad);
  ASSERT_TRUE(decoded.ok());
  Bytes scratch;
  const common::Error plain = EncodeBlockForCompression(*decoded, scratch);
  ASSERT_TRUE(plain);
  auto warm = newMaker(131072, 1);
  // The good transactions of the bad block get cached by the first call.
  for (int round = 0; round < 2; ++round) {
    auto w = warm->Write(bad, false);
    ASSERT_FALSE(w.ok());
    EXPECT_EQ(w.error().text(), "when re-encoding block for compression: " + plain.text());
    auto est = warm->WorstCompressedBlockSize(bad);
    ASSERT_FALSE(est.ok());
    EXPECT_EQ(est.error().text(), "failed to encode block: " + plain.text());
    for (size_t i = 0; i < decoded->Transactions.size(); ++i) {
      const Bytes tx = ethereum::EncodeTransactionRlp(decoded->Transactions[i]);
      Bytes entry;
      const common::Error e = EncodeTxForCompression(decoded->Transactions[i], entry);
      auto n = warm->WorstCompressedTxSize(tx);
      EXPECT_EQ(n.ok(), !e) << i;
      if (!n) {
        EXPECT_EQ(n.error().text(), "failed to encode transaction: " + e.text());
      }
    }
  }
  // Estimates after a Write of the block (senders cached) equal cold ones.
  const Bytes block = testsupport::mainnetBlockWithoutBlobTxs("mainnet/15537394.rlp");
  auto cold = newMaker(131072, 1);
  ASSERT_TRUE(*warm->Write(block, false));
  auto b = ethereum::DecodeBlockRlp(block);
  ASSERT_TRUE(b.ok());
  for (size_t i = 0; i < b->Transactions.size(); i += 7) {
    const Bytes tx = ethereum::EncodeTransactionRlp(b->Transactions[i]);
    EXPECT_EQ(*warm->WorstCompressedTxSize(tx), *cold->WorstCompressedTxSize(tx)) << i;
  }
  EXPECT_EQ(warm->WorstCompressedBlockSize(block)->size, cold->WorstCompressedBlockSize(block)->size);
}

TEST(RecoveryThreads, CountOutOfRange) {
  auto bm = newMaker(131072, 1);
  EXPECT_EQ(bm->SetRecoveryThreads(0).text(), "recovery threads must be between 1 and 64, got 0");
  EXPECT_EQ(bm->SetRecoveryThreads(65).text(), "recovery threads must be between 1 and 64, got 65");
  EXPECT_EQ(bm->RecoveryThreads(), 1);
  EXPECT_FALSE(bm->SetRecoveryThreads(3));
  EXPECT_FALSE(bm->SetRecoveryThreads(2));
  EXPECT_FALSE(bm->SetRecoveryThreads(1));
  EXPECT_EQ(bm->RecoveryThreads(), 1);
}

TEST(KeptPayload, ProbedOrRefusedBlocksWrittenLater) {
  const Bytes a = testsupport::mainnetBlockWithoutBlobTxs("mainnet/14764013.rlp");
  const Bytes b = testsupport::mainnetBlockWithoutBlobTxs("mainnet/15537394.rlp");
  const Bytes c = testsupport::mainnetBlockWithoutBlobTxs("mainnet/17034870.rlp");
  // Probe a, write b, write a: the same blob as writing b then a.
  auto probing = newMaker(131072, 1);
  EXPECT_TRUE(*probing->Write(a, true));
  EXPECT_TRUE(*probing->Write(b, false));
  EXPECT_TRUE(*probing->Write(a, false));
  auto plain = newMaker(131072, 1);
  EXPECT_TRUE(*plain->Write(b, false));
  EXPECT_TRUE(*plain->Write(a, false));
  EXPECT_EQ(blobOf(*probing), blobOf(*plain));
  // A block refused by a small limit goes into the next blob as itself.
  auto small = newMaker(4096, 1);
  auto r = small->Write(c, false);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(*r);
  EXPECT_TRUE(*small->Write(testsupport::blockRlp(1, 1, {}), false));
  small->Reset();
  auto big = newMaker(131072, 1);
  small = newMaker(131072, 1);
  EXPECT_TRUE(*big->Write(c, false));
  EXPECT_TRUE(*small->Write(c, false));
  EXPECT_EQ(blobOf(*small), blobOf(*big));
}

// Block estimates take the recovery threads when no Write holds them and
// recover on their own thread otherwise: a one-thread maker's answers either
// way, with Writes and Resets on the same maker meanwhile. Run under
// ThreadSanitizer in CI.
TEST(RecoveryThreads, BlockEstimatesBesideWrites) {
  auto one = newMaker(131072, 1);
  auto four = newMaker(131072, 4);
  std::vector<Bytes> blocks;
  std::vector<int64_t> want;
  for (const char* f : {"mainnet/14764013.rlp", "mainnet/15537394.rlp", "mainnet/17034870.rlp"}) {
    blocks.push_back(testsupport::mainnetBlockWithoutBlobTxs(f));
    auto e = one->WorstCompressedBlockSize(blocks.back());
    ASSERT_TRUE(e.ok()) << f;
    want.push_back(e->size);
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> estimators;
  for (size_t t = 0; t < 3; ++t) {
    estimators.emplace_back([&, t] {
      for (size_t k = 0; k < 6; ++k) {
        const size_t b = (k + t) % blocks.size();
        auto e = four->WorstCompressedBlockSize(blocks[b]);
        if (!e || e->size != want[b]) ++wrong;
      }
    });
  }
  for (size_t i = 0; i < 6; ++i) {
    auto ok = four->Write(blocks[i % blocks.size()], false);
    ASSERT_TRUE(ok.ok());
    if (!*ok) four->Reset();
  }
  for (auto& t : estimators) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace blob::v1
