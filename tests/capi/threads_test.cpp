// SPDX-License-Identifier: Apache-2.0
// Estimates running on several threads while others write, probe and reset.
// Run under ThreadSanitizer in CI (BLOB_TSAN) to show there is no data race.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ethereum/codec.hpp"
#include "host.hpp"
#include "support/blocks.hpp"
#include "support/fixtures.hpp"

// Four estimators loop until stop is set while a writer and a prober each run twelve rounds on the
// same Squeezer. The threads only count failures in an atomic; the counter is checked after the
// joins.
TEST(Threads, EstimatesRunBesideWritesAndResets) {
  host::Squeezer sq;
  ASSERT_TRUE(sq.init(131072, testsupport::fixturePath("dict/dict.bin")));
  const auto block = testsupport::mainnetBlockWithoutBlobTxs("mainnet/14764013.rlp");
  const auto big = testsupport::mainnetBlockWithoutBlobTxs("mainnet/17034870.rlp");
  auto decoded = ethereum::DecodeBlockRlp(block);
  ASSERT_TRUE(decoded.ok());
  const auto tx = ethereum::EncodeTransactionRlp(decoded->Transactions[0]);
  // The estimate calls take a non-const char*, so the cast drops const. The pointer borrows the
  // vector, so block and tx must live until the estimators are joined.
  auto in = [](const std::vector<uint8_t>& b) { return reinterpret_cast<char*>(const_cast<uint8_t*>(b.data())); };

  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::vector<std::thread> estimators;
  for (int t = 0; t < 4; ++t) {
    estimators.emplace_back([&] {
      while (!stop.load()) {
        if (sq.WorstCompressedBlockSize(in(block), static_cast<int>(block.size())) <= 0) ++failures;
        if (sq.WorstCompressedTxSize(in(tx), static_cast<int>(tx.size())) <= 0) ++failures;
        if (sq.RawCompressedSize(in(tx), static_cast<int>(tx.size())) <= 0) ++failures;
      }
    });
  }
  std::thread writer([&] {
    for (int i = 0; i < 12; ++i) {
      sq.canWrite(block);
      // The larger block goes in when i is 2, 5, 8 and 11; a refused write resets the blob so that
      // later rounds have room again.
      if (!sq.write(i % 3 == 2 ? big : block)) sq.Reset();
      if (i % 4 == 3) sq.Reset();
      (void)sq.bytes();
    }
  });
  // Answers are ignored here because they depend on how the rounds interleave with the writer's.
  std::thread prober([&] {
    for (int i = 0; i < 12; ++i) {
      sq.canWrite(big);
      sq.StartNewBatch();
      (void)sq.Len();
    }
  });
  writer.join();
  prober.join();
  // Set only once the writer and prober are done, so estimates overlap all their rounds, and
  // before the joins below, which would otherwise never return.
  stop = true;
  for (auto& t : estimators) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(sq.Error(), nullptr);
}

// An estimate that started on a maker finishes on it while Init replaces the
// maker: the header promises estimates may overlap Init.
TEST(Threads, EstimatesRunBesideInit) {
  host::Squeezer sq;
  const std::string dict = testsupport::fixturePath("dict/dict.bin");
  ASSERT_TRUE(sq.init(131072, dict));
  const auto block = testsupport::mainnetBlockWithoutBlobTxs("mainnet/14764013.rlp");
  // Taken before any other thread exists, as the reference for every later estimate.
  const int want = sq.WorstCompressedBlockSize(reinterpret_cast<char*>(const_cast<uint8_t*>(block.data())),
                                               static_cast<int>(block.size()));
  ASSERT_GT(want, 0);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> estimators;
  for (int t = 0; t < 2; ++t) {
    estimators.emplace_back([&] {
      while (!stop.load()) {
        const int got = sq.WorstCompressedBlockSize(reinterpret_cast<char*>(const_cast<uint8_t*>(block.data())),
                                                    static_cast<int>(block.size()));
        if (got != want) ++wrong;
      }
    });
  }
  // Limit and dictionary are the same as before, so an estimate must equal want whichever maker it
  // ran on.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(sq.init(131072, dict));
  stop = true;
  for (auto& t : estimators) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(sq.Error(), nullptr);
}
