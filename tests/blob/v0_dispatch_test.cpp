// SPDX-License-Identifier: Apache-2.0
// Legacy v0 blobs read through the version dispatcher: real mainnet
// transactions come back as standard blocks with their senders in R.
#include <gtest/gtest.h>

#include "blob/dispatch.hpp"
#include "blob_v0/writer/v0_writer.hpp"
#include "dictionary/checksum.hpp"
#include "ethereum/codec.hpp"
#include "ethereum/rlp.hpp"
#include "support/fixtures.hpp"

namespace {

using common::Bytes;

// Members initialise in declaration order, which the code relies on: the checksum is computed from
// dict, and the constructor body then registers both in the store under version 0. Declaring
// checksum before dict would read a vector that is not yet constructed.
struct V0Env {
  Bytes dict = testsupport::readFixture("mainnet/15537394.rlp");
  common::Hash32 checksum = *dictionary::Checksum(dict, 0);
  dictionary::Store store = dictionary::NewStore();
  V0Env() { EXPECT_FALSE(store.Add(0, checksum, dict)); }
};

TEST(DispatchV0, MainnetBlocksComeBackAsStandardBlocks) {
  V0Env env;
  const auto& m = v0test::MainnetV0Content();
  const Bytes blob = v0test::MakeBlobV0(env.checksum, m.table, m.content, env.dict, 2);
  // Confirms that the version check sends this blob down the v0 path before the output is
  // compared.
  ASSERT_EQ(blob::GetVersion(blob), 0);
  auto out = blob::DecompressBlob(blob, env.store);
  ASSERT_TRUE(out) << out.error().text();

  common::ByteReader r(*out);
  auto items = ethereum::DecodeRlpList(r);
  ASSERT_TRUE(items) << items.error().text();
  ASSERT_EQ(items->size(), m.want.size());
  for (size_t i = 0; i < m.want.size(); ++i) {
    SCOPED_TRACE(i);
    // The output is an outer list of byte strings, not of nested lists. Each string holds one
    // complete block encoding, so it is decoded a second time.
    ASSERT_FALSE((*items)[i].isList);
    auto block = ethereum::DecodeBlockRlp((*items)[i].str);
    ASSERT_TRUE(block) << block.error().text();
    const auto& want = m.want[i];
    EXPECT_EQ(block->Head.ParentHash, common::Hash32{});
    EXPECT_EQ(block->Head.Time, want.Timestamp);
    ASSERT_EQ(block->Transactions.size(), want.Txs.size());
    for (size_t j = 0; j < want.Txs.size(); ++j) {
      const auto& tx = block->Transactions[j];
      ASSERT_EQ(tx.R(), ethereum::BigInt::fromBytes(want.Froms[j])) << j;
      ASSERT_EQ(tx.S(), ethereum::BigInt::fromU64(1)) << j;
      // Apart from the signature values (and the chain id encoded as zero),
      // the record is the one written.
      ethereum::TxData got = tx.Inner();
      // Clears, on the copy, the fields that the rebuild fills in, so that one whole-record
      // comparison covers all the others. LegacyTx is left out of the chain id step because the
      // generic lambda is instantiated for it too.
      std::visit(
          [](auto& t) {
            using T = std::decay_t<decltype(t)>;
            if constexpr (!std::is_same_v<T, ethereum::LegacyTx>) {
              ASSERT_TRUE(!t.ChainID || t.ChainID->isZero());
              t.ChainID.reset();
            }
            t.V.reset(), t.R.reset(), t.S.reset();
          },
          got);
      ASSERT_TRUE(got == want.Txs[j]) << j;
    }
  }
}

TEST(DispatchV0, EmptyBlobAndErrorsPassUnchanged) {
  V0Env env;
  const Bytes none = v0test::MakeBlobV0(env.checksum, {}, {}, env.dict, 0);
  auto out = blob::DecompressBlob(none, env.store);
  ASSERT_TRUE(out) << out.error().text();
  // 0xC0 is the RLP encoding of an empty list, so a blob without blocks still gives valid output.
  EXPECT_EQ(*out, Bytes{0xC0});

  const Bytes unknown = v0test::MakeBlobV0(Bytes(32, 0x42), {}, {}, env.dict, 0);
  EXPECT_EQ(blob::DecompressBlob(unknown, env.store).error().text(), "dictionary not found");

  // The table describes one batch with one block of exactly the payload's size. Cutting therefore
  // succeeds and the error comes from decoding the transaction.
  const Bytes bad = v0test::BlockPayloadV0(7, {Bytes{0x03}});
  const Bytes badBlob = v0test::MakeBlobV0(env.checksum, {{static_cast<uint32_t>(bad.size())}}, bad, env.dict, 1);
  EXPECT_EQ(blob::DecompressBlob(badBlob, env.store).error().text(),
            "could not decode transaction #0: unexpected first byte: 3");
  EXPECT_EQ(blob::DecompressBlob(Bytes(33, 0), env.store).error().text(),
            "invalid data length; expected multiple of 32");
}

}  // namespace
