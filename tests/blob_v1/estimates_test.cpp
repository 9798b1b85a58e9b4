// SPDX-License-Identifier: Apache-2.0
// The transaction estimate of every mainnet transaction against the
// compression pass over its entry (sender and signing payload).
#include <gtest/gtest.h>

#include "blob/v1/blob_maker.hpp"
#include "blob/v1/senders.hpp"
#include "ethereum/codec.hpp"
#include "support/block_sequences.hpp"
#include "support/fixtures.hpp"

namespace {

using common::Bytes;

// Each transaction is encoded twice: to the compressor's entry through a sender cache shared by
// all blocks, and to RLP for WorstCompressedTxSize. Both sizes come from the same maker, hence the
// same dictionary, and must be equal, not merely close.
TEST(TxEstimate, MainnetTransactionsAsThePlainPass) {
  auto bm = blob::v1::BlobMaker::NewBlobMaker(131072, testsupport::fixturePath("dict/dict.bin"));
  ASSERT_TRUE(bm.ok()) << bm.error().text();
  const lzss::Compressor& c = (*bm)->Compressor();
  blob::v1::SenderCache cache;
  size_t n = 0;
  for (const auto& block : block_sequences::mainnetBlocks(BLOB_FIXTURES_DIR)) {
    for (const auto& tx : block.Transactions) {
      Bytes entry;
      ASSERT_FALSE(blob::v1::EncodeTxWithCache(tx, cache, entry));
      const auto est = (*bm)->WorstCompressedTxSize(ethereum::EncodeTransactionRlp(tx));
      ASSERT_TRUE(est.ok()) << est.error().text();
      ASSERT_EQ(*est, *c.PlainCompressedSize256k(entry)) << "transaction " << n << " of " << entry.size() << " bytes";
      ++n;
    }
  }
  // Guards against a shortened or empty fixture set, with which the loops would pass having
  // compared little or nothing.
  EXPECT_GT(n, 1000u);
}

}  // namespace
