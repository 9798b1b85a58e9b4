// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <map>

#include "ethereum/codec.hpp"
#include "support/fixtures.hpp"
#include "test_util.hpp"

using namespace ethereum;
using ethtest::hex;

namespace {

// Mainnet block hashes of the fixture blocks.
const std::map<std::string, std::string> kBlockHashes = {
    {"mainnet/14764013.rlp", "720704f3aa11c53cf344ea069db95cecb81ad7453c8f276b2a1062979611f09c"},
    {"mainnet/15537393.rlp", "55b11b918355b1ef9c5db810302ebad0bf2544255b530cdce90674d5887bb286"},
    {"mainnet/15537394.rlp", "56a9bb0302da44b8c0b3df540781424684c3af04d0b7a38d72842b762076a664"},
    {"mainnet/15547621.rlp", "96a9313cd506e32893d46c82358569ad242bb32786bd5487833e0f77767aec2a"},
    {"mainnet/17034869.rlp", "c2558f8143d5f5acb8382b8cb2b8e2f1a10c8bdfeededad850eaca048ed85d8f"},
    {"mainnet/17034870.rlp", "e22c56f211f03baadcc91e4eb9a24344e6848c5df4473988f893b58223f5216c"},
    {"mainnet/17062257.rlp", "059771c1aa04d33c99edffbb19044a6189721f339775e46bcb1b1c60edbfe79b"},
    {"mainnet/19426586.rlp", "db672c41cfd47c84ddb478ffde5a09b76964f77dceca0e62bdf719c965d73e7f"},
    {"mainnet/19426587.rlp", "f8e2f40d98fe5862bc947c8c83d34799c50fb344d7445d020a8a946d891b62ee"},
    {"mainnet/22162263.rlp", "fbf884a87d9b41c39363242970cea015afbc9b5ba6ab1ed34f407b2621987353"},
    {"mainnet/22431083.rlp", "28fb2c1d988435955e569451c6ad772f7fb5e61cddd7463c7b60e933ed5ff237"},
    {"mainnet/22431084.rlp", "50c8cab760b2948349c590461b166773c45d8f4858cccf5a43025ab2960152e8"},
    {"mainnet/22869878.rlp", "50985684c5e97edaf7a3f7e67ab3a74e21bcf18555ec7bfe4cef50f5464f63b5"},
};

}  // namespace

// Three independent checks per fixture. The hash is compared with the fixed table, the re-encoded
// block must equal the file byte for byte, and the header's number must match the file name. An
// error made the same way in decoding and encoding could pass the round trip, but the hash would
// still show it in a header field.
TEST(Block, MainnetBlocksDecodeHashAndReencodeExactly) {
  for (const auto& file : testsupport::mainnetBlockFiles()) {
    const Bytes rlp = testsupport::readFixture(file);
    auto block = DecodeBlockRlp(rlp);
    // Fatal on failure, because the lines below dereference block.
    ASSERT_TRUE(block.ok()) << file << ": " << block.error().text();
    // at() throws for a file without a row in kBlockHashes, so a new fixture needs its hash added
    // there first.
    EXPECT_EQ(common::toHex(block->Hash()), kBlockHashes.at(file)) << file;
    EXPECT_EQ(EncodeBlockRlp(*block), rlp) << file;
    // The first 8 characters are "mainnet/", so "mainnet/14764013.rlp" leaves "14764013.rlp" to
    // compare with the decoded number.
    EXPECT_EQ(std::to_string(block->Head.Number.lowU64()) + ".rlp", file.substr(8));
    // Each transaction also decodes on its own from its in-block form.
    for (const auto& tx : block->Transactions) {
      // The transaction goes through its own encoder and decoder without the surrounding block, so
      // a decoder that leaned on the block's framing would fail here.
      auto one = DecodeTransactionRlp(EncodeTransactionRlp(tx));
      ASSERT_TRUE(one.ok()) << one.error().text();
      EXPECT_EQ(*one, tx);
    }
  }
}

// Later forks append fields to the header and a withdrawals list to the block. The optionals must
// be set exactly when the items were present, since a missing item and an empty one encode
// differently.
TEST(Block, HeaderFormsAndWithdrawalsFollowTheForks) {
  // London (16 items, 3 block items), Shanghai (17, 4), Cancun (20), Prague (21).
  const auto london = DecodeBlockRlp(testsupport::readFixture("mainnet/15537393.rlp"));
  ASSERT_TRUE(london.ok());
  EXPECT_TRUE(london->Head.BaseFee.has_value());
  // Withdrawals are absent in both places at once: no hash in the header and no third list after
  // the uncles. An empty list instead of an unset optional would re-encode with one block item too
  // many.
  EXPECT_FALSE(london->Head.WithdrawalsHash.has_value());
  EXPECT_FALSE(london->Withdrawals.has_value());
  const auto shanghai = DecodeBlockRlp(testsupport::readFixture("mainnet/17034870.rlp"));
  ASSERT_TRUE(shanghai.ok());
  EXPECT_TRUE(shanghai->Head.WithdrawalsHash.has_value());
  // The 17-item header ends with the withdrawals hash, so the blob fields that come after it must
  // stay unset.
  EXPECT_FALSE(shanghai->Head.BlobGasUsed.has_value());
  EXPECT_TRUE(shanghai->Withdrawals.has_value());
  const auto prague = DecodeBlockRlp(testsupport::readFixture("mainnet/22869878.rlp"));
  ASSERT_TRUE(prague.ok());
  EXPECT_TRUE(prague->Head.ParentBeaconRoot.has_value());
  EXPECT_TRUE(prague->Head.RequestsHash.has_value());

  // A Frontier-style header (15 items) round-trips too.
  Block b;
  // Just two fields are set. The optional trailing ones stay unset and must come back unset, or
  // the comparison below fails.
  b.Head.Number = BigInt::fromU64(1);
  b.Head.Extra = hex("abcd");
  auto back = DecodeBlockRlp(EncodeBlockRlp(b));
  ASSERT_TRUE(back.ok()) << back.error().text();
  EXPECT_EQ(*back, b);
}

TEST(Block, MalformedInputsFailWithTheDecodersText) {
  // Empty input has its own short text, with no "rlp: " prefix, unlike the size errors further
  // down.
  EXPECT_EQ(DecodeBlockRlp({}).error().text(), "EOF");
  const Bytes good = testsupport::readFixture("mainnet/15537393.rlp");
  // Trailing data after the block.
  Bytes trailing = good;
  // 0x80 is a complete value by itself, the empty string, so the error is about a second value and
  // not about malformed bytes.
  trailing.push_back(0x80);
  EXPECT_EQ(DecodeBlockRlp(trailing).error().text(), "rlp: input contains more than one value");
  // Cut short.
  EXPECT_EQ(DecodeBlockRlp(ByteView(good).first(good.size() - 1)).error().text(),
            "rlp: value size exceeds available input length");
  // A block of 2 items, and one of 5.
  EXPECT_EQ(DecodeBlockRlp(hex("c0")).error().text(), "rlp: too few elements");
  // Builds a header followed by four empty lists, five items in all. The fourth item can still be
  // taken as withdrawals, so the fifth is the one too many. The header has to be well formed, or
  // decoding would stop before it got that far.
  Bytes five;
  RlpWriter w(five);
  const size_t m = w.beginList();
  w.raw(EncodeHeaderRlp(Header{}));
  for (int i = 0; i < 4; ++i) w.raw(hex("c0"));
  w.endList(m);
  EXPECT_EQ(DecodeBlockRlp(five).error().text(), "rlp: input list has too many elements");
  // A typed transaction of an unknown type, and an empty typed string.
  EXPECT_EQ(DecodeTransactionRlp(hex("8205c0")).error().text(), "transaction type not supported");
  // 80 is an empty string, so there is not even a type byte to look at.
  EXPECT_EQ(DecodeTransactionRlp(hex("80")).error().text(), "typed transaction too short");
  // A legacy transaction with 8 items.
  EXPECT_EQ(DecodeTransactionRlp(hex("c8"
                                     "8080808080808080"))
                .error()
                .text(),
            "rlp: too few elements");
}
