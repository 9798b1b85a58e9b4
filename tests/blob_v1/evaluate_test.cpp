// SPDX-License-Identifier: Apache-2.0
// Dictionary evaluation: the figures add up, and a bad block is named.
#include "blob/v1/evaluate.hpp"

#include <gtest/gtest.h>

#include "blob/v1/encode.hpp"
#include "ethereum/codec.hpp"
#include "support/blocks.hpp"
#include "support/fixtures.hpp"

namespace {

TEST(EvaluateDictionary, FiguresOfMainnetBlocks) {
  const common::Bytes a = testsupport::mainnetBlockWithoutBlobTxs("mainnet/15537394.rlp");
  const common::Bytes b = testsupport::mainnetBlockWithoutBlobTxs("mainnet/22431084.rlp");
  const std::vector<common::ByteView> blocks = {a, b};
  int64_t payloads = 0;
  for (const auto& rlp : blocks) {
    auto block = ethereum::DecodeBlockRlp(rlp);
    ASSERT_TRUE(block.ok());
    common::Bytes p;
    ASSERT_FALSE(blob::v1::EncodeBlockForCompression(*block, p).has());
    payloads += static_cast<int64_t>(p.size());
  }
  const common::Bytes dict = testsupport::readFixture("dict/dict.bin");
  // A limit that holds one block per blob: the first blob closes full.
  auto ev = blob::v1::EvaluateDictionary(dict, blocks, 16384);
  ASSERT_TRUE(ev.ok()) << ev.error().text();
  EXPECT_EQ(ev->blocks, 2);
  EXPECT_EQ(ev->skipped, 0);
  EXPECT_EQ(ev->blobs, 2);
  EXPECT_EQ(ev->fullBlobs, 1);
  EXPECT_EQ(ev->contentBytes, payloads);
  EXPECT_EQ(ev->rlpBytes, static_cast<int64_t>(a.size() + b.size()));
  EXPECT_LE(ev->blobBytes, 2 * 16384);
  EXPECT_GT(ev->aloneBytes, 0);
  // Per block, in the order given, summing to the total.
  ASSERT_EQ(ev->aloneSizes.size(), 2u);
  EXPECT_EQ(ev->aloneSizes[0] + ev->aloneSizes[1], ev->aloneBytes);
  EXPECT_GT(ev->aloneSizes[0], 0);
  EXPECT_GT(ev->aloneSizes[1], 0);
  EXPECT_EQ(ev->dictBytes, 30904);
  // One blob holds both, and a blob's back references make it no larger
  // than the blocks compressed alone.
  auto one = blob::v1::EvaluateDictionary(dict, blocks, 131072);
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(one->blobs, 1);
  EXPECT_EQ(one->aloneBytes, ev->aloneBytes);
  EXPECT_GT(blob::v1::ContentPerBlob(*one, 131072), static_cast<double>(payloads));
}

TEST(EvaluateDictionary, NamesTheBlockThatDoesNotDecode) {
  const common::Bytes good = testsupport::mainnetBlockWithoutBlobTxs("mainnet/15537394.rlp");
  const common::Bytes bad = {0xC0};
  const std::vector<common::ByteView> blocks = {good, bad};
  auto ev = blob::v1::EvaluateDictionary(testsupport::readFixture("dict/dict.bin"), blocks, 131072);
  ASSERT_FALSE(ev.ok());
  EXPECT_EQ(ev.error().text().rfind("block 1: ", 0), 0u) << ev.error().text();
}

}  // namespace
