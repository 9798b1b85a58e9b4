// SPDX-License-Identifier: Apache-2.0
// Legacy v0 blobs through libexpander's C interface.
#include <gtest/gtest.h>

#include "blob_v0/writer/v0_writer.hpp"
#include "common/file.hpp"
#include "dictionary/checksum.hpp"
#include "ethereum/codec.hpp"
#include "ethereum/rlp.hpp"
#include "host.hpp"
#include "support/fixtures.hpp"

// Builds a v0 blob from known content, expands it and compares each block with the content's own
// record of timestamps, transactions and senders.
TEST(ExpanderV0, MainnetTransactionsComeBackWithSenders) {
  const std::string dictPath = testsupport::fixturePath("dict/dict.bin");
  const auto dict = testsupport::readFixture("dict/dict.bin");
  const auto& m = v0test::MainnetV0Content();
  // The checksum is the version 0 one, taken over the dictionary as read from the file, so that
  // the expander can match the blob to the dictionary loaded below.
  const auto blob = v0test::MakeBlobV0(*dictionary::Checksum(dict, 0), m.table, m.content, dict, 8);
  host::Expander ex;
  ex.Init();
  ASSERT_EQ(ex.load(dictPath), 1);
  std::vector<uint8_t> out;
  const int n = ex.decompress(blob, out, 16 << 20);
  ASSERT_GT(n, 0) << ex.error();
  // The buffer is 16 MiB, so only its first n bytes are the result.
  common::ByteReader r(common::ByteView(out.data(), static_cast<size_t>(n)));
  auto items = ethereum::DecodeRlpList(r);
  ASSERT_TRUE(items.ok()) << items.error().text();
  // Sizes are asserted, not just expected, because the loops index both sides with the same i and
  // j.
  ASSERT_EQ(items->size(), m.want.size());
  for (size_t i = 0; i < m.want.size(); ++i) {
    auto block = ethereum::DecodeBlockRlp((*items)[i].str);
    ASSERT_TRUE(block.ok()) << block.error().text();
    EXPECT_EQ(block->Head.Time, m.want[i].Timestamp);
    ASSERT_EQ(block->Transactions.size(), m.want[i].Txs.size());
    for (size_t j = 0; j < block->Transactions.size(); ++j) {
      const auto& tx = block->Transactions[j];
      // The sender's address comes back in the R field, so R is compared with Froms and not with a
      // signature value.
      EXPECT_EQ(tx.R(), ethereum::BigInt::fromBytes(m.want[i].Froms[j]));
      EXPECT_EQ(tx.Nonce(), ethereum::Transaction(m.want[i].Txs[j]).Nonce());
      EXPECT_EQ(tx.Data(), ethereum::Transaction(m.want[i].Txs[j]).Data());
    }
  }
  // A damaged v0 blob fails with the v0 reader's error and leaves the library usable.
  auto bad = blob;
  // Changing the last byte to 7 is enough to make the padding length invalid.
  bad.back() = 7;
  EXPECT_EQ(ex.decompress(bad, out, 16 << 20), -1);
  EXPECT_EQ(ex.error(), "invalid padding length");
  EXPECT_GT(ex.decompress(blob, out, 16 << 20), 0);
}
