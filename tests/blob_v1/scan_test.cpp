// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "blob/v1/scan.hpp"

using blob::v1::ScanBlockByteLen;
using common::Bytes;
using common::Flavor;

namespace {

// A payload head: tx count, then 36 bytes of timestamp and hash.
Bytes head(unsigned nbTxs) {
  // The count goes big-endian over the first two filler bytes, so head(1025) starts 0x04 0x01; the
  // other 36 bytes keep the filler.
  Bytes b(38, 0xAB);
  b[0] = static_cast<uint8_t>(nbTxs >> 8);
  b[1] = static_cast<uint8_t>(nbTxs);
  return b;
}

// Appends 20 filler bytes and then the given payload, all of which count towards the length. The
// count in head() is not updated, so callers keep the two in step unless a mismatch is the case
// under test.
void addTx(Bytes& b, std::initializer_list<uint8_t> payload) {
  b.insert(b.end(), 20, 0x11);
  b.insert(b.end(), payload);
}

}  // namespace

TEST(Scan, EmptyBlockIs38Bytes) {
  Bytes b = head(0);
  // With a count of zero the scan ends right after the head, so these three bytes must not be
  // counted.
  b.insert(b.end(), {1, 2, 3});
  for (Flavor f : {Flavor::Squeezer, Flavor::Expander}) {
    auto [n, err] = ScanBlockByteLen(b, f);
    EXPECT_FALSE(err);
    EXPECT_EQ(n, 38);
  }
}

TEST(Scan, LegacyAndTypedEntries) {
  Bytes b = head(2);
  addTx(b, {0xC2, 0x80, 0x80});  // legacy list, stepped back
  addTx(b, {0x02, 0xC1, 0x80});  // type 2, byte consumed
  // Taken before the trailing byte is added: 38 + 2 x (20 + 3) = 84, for either flavor.
  const size_t size = b.size();
  b.push_back(0x99);  // trailing data
  for (Flavor f : {Flavor::Squeezer, Flavor::Expander}) {
    auto [n, err] = ScanBlockByteLen(b, f);
    EXPECT_FALSE(err) << err.text();
    EXPECT_EQ(n, static_cast<int64_t>(size));
  }
}

TEST(Scan, TxCountLimit) {
  Bytes b = head(1025);
  auto [n, err] = ScanBlockByteLen(b, Flavor::Squeezer);
  EXPECT_EQ(err.text(), "invalid block: the decoded nb tx is 1025 > 1024");
  EXPECT_EQ(n, -1);
  // A refused block gives length 0 with Expander, where Squeezer gives -1.
  EXPECT_EQ(ScanBlockByteLen(b, Flavor::Expander).Length, 0);

  // The largest accepted count: 1024 entries of 21 bytes after the head make 38 + 21,504 = 21,542
  // bytes.
  Bytes ok = head(1024);
  for (int i = 0; i < 1024; ++i) addTx(ok, {0xC0});
  auto [m, e2] = ScanBlockByteLen(ok, Flavor::Expander);
  EXPECT_FALSE(e2) << e2.text();
  EXPECT_EQ(m, static_cast<int64_t>(ok.size()));
}

TEST(Scan, TypeBytesDifferBetweenLibraries) {
  for (uint8_t type : {uint8_t{3}, uint8_t{4}}) {
    Bytes b = head(1);
    addTx(b, {type, 0xC1, 0x80});
    auto [n, err] = ScanBlockByteLen(b, Flavor::Squeezer);
    EXPECT_FALSE(err);
    EXPECT_EQ(n, static_cast<int64_t>(b.size()));
    auto [m, e2] = ScanBlockByteLen(b, Flavor::Expander);
    // Only the Expander flavor refuses type 3; Squeezer takes both types at full length.
    if (type == 3) {
      EXPECT_EQ(e2.text(), "failed passing transaction #0: not an RLP list, the first byte is `0x3`");
      EXPECT_EQ(m, 0);
    } else {
      EXPECT_FALSE(e2) << e2.text();  // the decompressor reads EIP-7702 payloads back
    }
  }
}

TEST(Scan, LongListHeader) {
  Bytes b = head(1);
  // 0xF8 announces one length byte, here 0x38 = 56, the shortest payload RLP gives a long header.
  // Header and payload make the 58 below.
  addTx(b, {0xF8, 0x38});
  b.insert(b.end(), 56, 0x80);
  auto [n, err] = ScanBlockByteLen(b, Flavor::Expander);
  EXPECT_FALSE(err);
  EXPECT_EQ(n, 38 + 20 + 58);
}

TEST(Scan, LenientEndOfData) {
  struct Case {
    const char* name;
    Bytes data;
    int64_t squeezerLen;
    // Empty when the scan succeeds.
    std::string error;
  };
  Bytes cut = head(1);
  addTx(cut, {0xC5, 0x80});  // list claims 5 bytes, 1 present
  Bytes missing = head(2);
  addTx(missing, {0xC1, 0x80});
  // Adding this length to the position would overflow int64, so the expected result is the end of
  // the data.
  Bytes hugeLen = head(1);
  addTx(hugeLen, {0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});  // int64 max
  // The result stays just after the 9-byte header: 38 + 20 + 9 = 67.
  Bytes negLen = head(1);
  addTx(negLen, {0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0});  // negative as signed: not moved
  Bytes shortLen = head(1);
  addTx(shortLen, {0xF9, 0x01});  // 2 length bytes, 1 present: fills the high byte
  const std::vector<Case> cases = {
      {"cut inside last list", cut, static_cast<int64_t>(cut.size()), ""},
      {"second tx missing", missing, -1, "could not read the prefix byte of the tx #1"},
      {"8-byte length saturates", hugeLen, static_cast<int64_t>(hugeLen.size()), ""},
      {"negative length not applied", negLen, static_cast<int64_t>(negLen.size()), ""},
      {"short length field", shortLen, static_cast<int64_t>(shortLen.size()), ""},
      {"no count", {}, -1, "could not decode nb txs: EOF"},
      {"half count", {0}, -1, "could not decode nb txs: unexpected EOF"},
      {"no list byte",
       [] {
         // The data ends after the type byte 2, where the list's first byte is due.
         Bytes b = head(1);
         b.insert(b.end(), 20, 0);
         b.push_back(2);
         return b;
       }(),
       -1, "failed passing transaction #0: could not read the first byte: EOF"},
  };
  for (const auto& c : cases) {
    auto [n, err] = ScanBlockByteLen(c.data, Flavor::Squeezer);
    EXPECT_EQ(err.text(), c.error) << c.name;
    EXPECT_EQ(n, c.squeezerLen) << c.name;
  }
}
