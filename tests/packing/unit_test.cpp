// SPDX-License-Identifier: Apache-2.0
// Units of EIP-4844 blobs: the layout (blob, zero words, K x 131072 bytes),
// the round trip, the modulus check at its edge, and each refusal's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "packing/packing.hpp"
#include "packing/unit.hpp"

namespace {

using common::Bytes;
constexpr size_t kBlob = packing::kEip4844BlobSize;

// A packed blob of n input bytes (the 254-bit packing, terminal symbol).
Bytes packed(size_t n) {
  // The top two bits of each 254-bit word are zero, so a word is at most 0x3fff... and stays below
  // the modulus, which starts with 0x73. Blobs built here therefore pass the field check.
  Bytes in(n);
  for (size_t i = 0; i < n; ++i) in[i] = static_cast<uint8_t>(i * 131 + 7);
  Bytes out;
  EXPECT_TRUE(packing::PackAlign(out, in, 254).ok());
  return out;
}

TEST(Unit, SplitPadsAndJoinGivesTheBlobBack) {
  // Sizes count input bytes, and packing adds bits: kBlob - 100 bytes become 4126 words, over the
  // 4096 in a blob, so k is already 2. The largest size needs all 6 blobs.
  for (const size_t n : {size_t{0}, size_t{1000}, kBlob - 100, kBlob + 5, 2 * kBlob - 100, 5 * kBlob + 17}) {
    const Bytes blob = packed(n);
    const int k = static_cast<int>((blob.size() + kBlob - 1) / kBlob);
    SCOPED_TRACE(std::to_string(n) + " bytes in " + std::to_string(k) + " blobs");
    for (int kk = k; kk <= packing::kMaxBlobsPerUnit; kk += 2) {
      auto unit = packing::SplitUnit(blob, kk);
      ASSERT_TRUE(unit.ok()) << unit.error().text();
      ASSERT_EQ(unit->size(), static_cast<size_t>(kk) * kBlob);
      EXPECT_TRUE(std::equal(blob.begin(), blob.end(), unit->begin()));
      EXPECT_TRUE(
          std::all_of(unit->begin() + static_cast<long>(blob.size()), unit->end(), [](uint8_t b) { return b == 0; }));
      // JoinUnit is not told the blob's length. The last word of a packed blob holds at least one
      // bit of the all-ones terminal, so it is never zero and the padding can be told apart from
      // it.
      auto back = packing::JoinUnit(*unit);
      ASSERT_TRUE(back.ok()) << back.error().text();
      EXPECT_EQ(*back, blob);
    }
  }
}

TEST(Unit, ModulusEdge) {
  // r - 1 is a field element, r is not.
  Bytes word = {0x73, 0xed, 0xa7, 0x53, 0x29, 0x9d, 0x7d, 0x48, 0x33, 0x39, 0xd8, 0x08, 0x09, 0xa1, 0xd8, 0x05,
                0x53, 0xbd, 0xa4, 0x02, 0xff, 0xfe, 0x5b, 0xfe, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00};
  EXPECT_TRUE(packing::BelowBls12381Modulus(word.data()));
  word[31] = 1;
  EXPECT_FALSE(packing::BelowBls12381Modulus(word.data()));
  Bytes top(32, 0xff);
  top[0] = 0x3f;  // the largest 254-bit word
  EXPECT_TRUE(packing::BelowBls12381Modulus(top.data()));

  Bytes unit(2 * kBlob, 0);
  // Puts r at word 2 of blob 1, counting from zero. JoinUnit reports the position within its blob,
  // SplitUnit within the whole input: 4096 + 2 = 4098.
  std::copy(word.begin(), word.end(), unit.begin() + static_cast<long>(kBlob) + 64);
  EXPECT_EQ(packing::JoinUnit(unit).error().text(),
            "blob 1 of the unit: word 2 is not below the BLS12-381 scalar field modulus");
  EXPECT_EQ(packing::JoinUnit(unit).error().code(), common::ErrorCode::CorruptBlob);
  EXPECT_EQ(packing::SplitUnit(unit, 2).error().text(), "word 4098 is not below the BLS12-381 scalar field modulus");
}

TEST(Unit, Refusals) {
  // 1000 bytes and the terminal are 8008 bits, so 32 words or 1024 bytes, the size named in the
  // first message.
  const Bytes blob = packed(1000);
  struct Case {
    Bytes in;
    int k;  // 0: join
    const char* error;
  };
  const Case cases[] = {
      {blob, 0, "a unit of 1024 bytes is not 1 to 6 blobs of 131072 bytes"},
      {Bytes{}, 0, "a unit of 0 bytes is not 1 to 6 blobs of 131072 bytes"},
      {Bytes(7 * kBlob, 0), 0, "a unit of 917504 bytes is not 1 to 6 blobs of 131072 bytes"},
      {blob, 7, "blobs per unit must be between 1 and 6, not 7"},
      {blob, -1, "blobs per unit must be between 1 and 6, not -1"},
      {Bytes(33, 0), 1, "a blob of 33 bytes is not whole 32-byte words"},
      {Bytes(kBlob + 32, 1), 1, "a blob of 131104 bytes does not fit 1 blobs of 131072 bytes"},
  };
  for (const auto& c : cases) {
    // k = 0 selects JoinUnit, so this table cannot express a split into zero blobs.
    auto r = c.k == 0 ? packing::JoinUnit(c.in) : packing::SplitUnit(c.in, c.k);
    ASSERT_FALSE(r.ok()) << c.error;
    EXPECT_EQ(r.error().text(), c.error);
    // Wrong sizes and counts are the caller's error, unlike a word at or above the modulus, which
    // JoinUnit reports as CorruptBlob.
    EXPECT_EQ(r.error().code(), common::ErrorCode::InvalidArgument);
  }
}

}  // namespace
