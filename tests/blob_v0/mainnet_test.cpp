// SPDX-License-Identifier: Apache-2.0
// Real mainnet transactions of types 0, 1 and 2, written as v0 blobs at
// several levels, read back with every field and sender in place.
#include <gtest/gtest.h>

#include "blob/v0/blob.hpp"
#include "blob/v0/block.hpp"
#include "blob_v0/writer/v0_writer.hpp"
#include "dictionary/checksum.hpp"
#include "support/fixtures.hpp"

namespace {

// Runs the bundled transactions through the whole v0 path: the writer builds a blob,
// DecompressBlob unpacks it against a store holding the same dictionary, and each returned block
// is decoded and compared with the expected record. The counts asserted first keep the later loops
// from passing over an empty or shrunken fixture set.
TEST(V0Mainnet, BlocksReadBackWithSenders) {
  const auto& m = v0test::MainnetV0Content();
  size_t nbTxs = 0;
  for (const auto& b : m.want) nbTxs += b.Txs.size();
  ASSERT_EQ(m.want.size(), 13u);
  ASSERT_GT(nbTxs, 1000u);

  const common::Bytes dict = testsupport::readFixture("mainnet/14764013.rlp");
  auto store = dictionary::SingletonStore(dict, 0);
  ASSERT_TRUE(store) << store.error().text();
  auto checksum = dictionary::Checksum(dict, 0);
  ASSERT_TRUE(checksum);

  for (const uint8_t level : std::initializer_list<uint8_t>{0, 1, 8}) {
    SCOPED_TRACE(static_cast<int>(level));
    const common::Bytes blob = v0test::MakeBlobV0(*checksum, m.table, m.content, dict, level);
    // Level 0 keeps the body raw, so header and packing make that blob longer than its content and
    // the bound cannot hold there.
    if (level != 0) {
      EXPECT_LT(blob.size(), m.content.size() * 3 / 4);  // the references did their work
    }
    auto res = blob::v0::DecompressBlob(blob, *store);
    ASSERT_TRUE(res) << res.error().text();
    EXPECT_EQ(res->header.table, m.table);
    ASSERT_EQ(res->blocks.size(), m.want.size());
    for (size_t i = 0; i < m.want.size(); ++i) {
      common::ByteReader r(res->blocks[i]);
      auto got = blob::v0::DecodeBlockFromUncompressed(r);
      ASSERT_TRUE(got) << i << ": " << got.error().text();
      EXPECT_EQ(got->Timestamp, m.want[i].Timestamp) << i;
      EXPECT_EQ(got->Froms, m.want[i].Froms) << i;
      EXPECT_TRUE(got->Txs == m.want[i].Txs) << i;
      // BlockPayloadV0 writes only a timestamp and transactions, so the decoder has no hash to
      // fill in.
      EXPECT_EQ(got->BlockHash, common::Hash32{});
    }
  }
}

}  // namespace
