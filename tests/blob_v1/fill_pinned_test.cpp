// SPDX-License-Identifier: Apache-2.0
// Pinned blobs: the exact bytes of blobs filled from the mainnet fixtures, from
// their transactions dealt into small blocks, and from the generated
// small-block chain, with the block indexes at which each blob was closed.
//
// Filling is first fit in order: a Write that answers "full" closes the blob
// (its bytes go into the digest) and the same block opens the next one; a
// block that fits no empty blob is skipped. The digest is Keccak-256 over
// every blob, each prefixed by its length as 8 bytes big-endian. Any change
// to the parse, the index, the refusal path or the packing shows here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blob/v1/blob_maker.hpp"
#include "common/hex.hpp"
#include "common/keccak.hpp"
#include "ethereum/codec.hpp"
#include "support/block_sequences.hpp"
#include "support/fixtures.hpp"

namespace blob::v1 {
namespace {

struct Fill {
  std::string digest;
  std::string closedAt;  // block indexes that closed a blob, then "s" + skipped ones
};

Fill fillAll(const std::vector<common::Bytes>& blocks, int64_t limit, int threads = 1) {
  auto bm = BlobMaker::NewBlobMaker(limit, testsupport::fixturePath("dict/dict.bin"));
  EXPECT_TRUE(bm.ok());
  if (!bm) return {};
  EXPECT_FALSE((*bm)->SetRecoveryThreads(threads));
  common::Bytes all;
  std::string closed;
  auto close = [&] {
    auto b = (*bm)->Bytes();
    EXPECT_TRUE(b.ok()) << b.error().text();
    if (!b) return;
    common::putBigEndian(all, b->size(), 8);
    all.insert(all.end(), b->begin(), b->end());
    (*bm)->Reset();
  };
  for (size_t i = 0; i < blocks.size(); ++i) {
    auto ok = (*bm)->Write(blocks[i], false);
    EXPECT_TRUE(ok.ok()) << ok.error().text();
    if (!ok || *ok) continue;
    if ((*bm)->Len() == 0) {
      closed += "s" + std::to_string(i) + " ";
      continue;
    }
    closed += std::to_string(i) + " ";
    close();
    ok = (*bm)->Write(blocks[i], false);
    EXPECT_TRUE(ok.ok());
    if (ok && !*ok) closed += "s" + std::to_string(i) + " ";
  }
  if ((*bm)->Len() > 0) close();
  return {common::toHex(common::keccak256(all)), closed};
}

const std::vector<ethereum::Block>& mainnet() {
  static const auto blocks = block_sequences::mainnetBlocks(BLOB_FIXTURES_DIR);
  return blocks;
}

std::vector<common::Bytes> mainnetRlp() {
  std::vector<common::Bytes> out;
  for (const auto& b : mainnet()) out.push_back(ethereum::EncodeBlockRlp(b));
  return out;
}

TEST(PinnedBlobs, Mainnet131072) {
  const Fill f = fillAll(mainnetRlp(), 131072);
  EXPECT_EQ(f.digest, "c8a21da4fe4cb95fd01ce079a36d72dfec108df0230da09b46fc488f52610462");
  EXPECT_EQ(f.closedAt, "6 7 s7 ");
}

TEST(PinnedBlobs, MainnetOnFourRecoveryThreads) {
  const Fill f = fillAll(mainnetRlp(), 131072, 4);
  EXPECT_EQ(f.digest, "c8a21da4fe4cb95fd01ce079a36d72dfec108df0230da09b46fc488f52610462");
  EXPECT_EQ(f.closedAt, "6 7 s7 ");
}

TEST(PinnedBlobs, Mainnet262144) {
  const Fill f = fillAll(mainnetRlp(), 262144);
  EXPECT_EQ(f.digest, "332a50730d9a22a43c04a2bfbfba83415c65c8b98d8f98d54855839286cfb446");
  EXPECT_EQ(f.closedAt, "7 s7 ");
}

TEST(PinnedBlobs, DealtTwoTransactionBlocks) {
  const Fill f = fillAll(block_sequences::dealtBlocks(mainnet(), 2), 131072);
  EXPECT_EQ(f.digest, "b9be80b41670d8abd893d1250da1d94e6c37f3e0896b008389386337f7e5f7f2");
  EXPECT_EQ(f.closedAt, "410 441 442 445 807 ");
}

TEST(PinnedBlobs, DealtTenTransactionBlocks) {
  const Fill f = fillAll(block_sequences::dealtBlocks(mainnet(), 10), 131072);
  EXPECT_EQ(f.digest, "c27b07092e7f01909ded34ffd6fa52af3f163ab1c48ba1cfe58d0b4084b66082");
  EXPECT_EQ(f.closedAt, "83 88 s88 ");
}

TEST(PinnedBlobs, SmallBlockChain) {
  const Fill f = fillAll(block_sequences::smallBlockChain(2000), 131072);
  EXPECT_EQ(f.digest, "541607446f62c818df90654da93906d117e737093d245d708e0919416bd2bf78");
  EXPECT_EQ(f.closedAt, "1659 ");
}

}  // namespace
}  // namespace blob::v1
