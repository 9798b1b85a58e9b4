// SPDX-License-Identifier: Apache-2.0
// Damaged blobs through libexpander's C interface, v0 and v1 alike: each
// blob is read with one bit flipped at positions spread over the whole blob,
// and cut short at as many lengths. Every call must either fail with -1, an
// error text and the output untouched, or return an RLP list of blocks that
// fits the buffer; and the library must still read the intact blob exactly
// as before.
//
// Neither format carries a checksum of its content, so some flips decode to
// different blocks without an error: the test asks for a clean answer, not
// for detection.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "blob_v0/writer/v0_writer.hpp"
#include "dictionary/checksum.hpp"
#include "ethereum/rlp.hpp"
#include "host.hpp"
#include "support/blocks.hpp"
#include "support/fixtures.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kDict = testsupport::fixturePath("dict/dict.bin");
constexpr int kOutCap = 1 << 18;
constexpr uint8_t kCanary = 0xEE;   // what host::Expander::decompress fills the buffer with
constexpr size_t kPositions = 400;  // flipped bits and cut lengths per blob

// The first `blocks` blocks of the mainnet v0 content, in one batch.
Bytes v0Blob(size_t blocks, uint8_t level) {
  const auto dict = testsupport::readFixture("dict/dict.bin");
  const auto& m = v0test::MainnetV0Content();
  v0test::Table table(1);
  size_t len = 0;
  for (const auto& batch : m.table) {
    for (uint32_t b : batch) {
      if (table[0].size() == blocks) break;
      table[0].push_back(b);
      len += b;
    }
  }
  return v0test::MakeBlobV0(*dictionary::Checksum(dict, 0), table, common::ByteView(m.content).first(len), dict, level);
}

Bytes v1Blob() {
  host::Squeezer sq;
  EXPECT_TRUE(sq.init(131072, kDict));
  EXPECT_TRUE(sq.write(testsupport::blockRlp(1, 1, {testsupport::dynamicFeeTx(0, {1, 2, 3})})));
  sq.StartNewBatch();
  EXPECT_TRUE(sq.write(testsupport::mainnetBlockWithoutBlobTxs("mainnet/14764013.rlp")));
  return sq.bytes();
}

// One damaged blob: a clean failure or a well-formed list.
void expectCleanAnswer(const host::Expander& ex, const Bytes& blob, const std::string& what) {
  std::vector<uint8_t> out;
  const int n = ex.decompress(blob, out, kOutCap);
  if (n < 0) {
    EXPECT_EQ(n, -1) << what;
    EXPECT_FALSE(ex.error().empty()) << what;
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == kCanary; })) << what;
    return;
  }
  ASSERT_LE(n, kOutCap) << what;
  common::ByteReader r(common::ByteView(out.data(), static_cast<size_t>(n)));
  auto items = ethereum::DecodeRlpList(r);
  EXPECT_TRUE(items.ok()) << what << ": " << items.error().text();
}

}  // namespace

TEST(Mutation, DamagedBlobsGetACleanAnswer) {
  struct Case {
    const char* name;
    Bytes blob;
  };
  const Case cases[] = {
      {"v0 raw body", v0Blob(2, 0)},
      {"v0 level 8", v0Blob(2, 8)},
      {"v1", v1Blob()},
  };
  host::Expander ex;
  ex.Init();
  ASSERT_EQ(ex.load(kDict), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.blob.size(), 64u);
    std::vector<uint8_t> want;
    const int n = ex.decompress(c.blob, want, kOutCap);
    ASSERT_GT(n, 0) << ex.error();
    want.resize(static_cast<size_t>(n));

    const size_t step = std::max<size_t>(1, c.blob.size() / kPositions);
    for (size_t pos = 0; pos < c.blob.size(); pos += step) {
      Bytes flipped = c.blob;
      flipped[pos] ^= static_cast<uint8_t>(1u << (pos % 8));
      expectCleanAnswer(ex, flipped, "bit " + std::to_string(pos % 8) + " of byte " + std::to_string(pos));
      expectCleanAnswer(ex, Bytes(c.blob.begin(), c.blob.begin() + static_cast<std::ptrdiff_t>(pos)),
                        "cut to " + std::to_string(pos) + " bytes");
    }

    std::vector<uint8_t> again;
    const int m = ex.decompress(c.blob, again, kOutCap);
    ASSERT_EQ(m, n) << ex.error();
    again.resize(static_cast<size_t>(m));
    EXPECT_EQ(again, want);
  }
}
