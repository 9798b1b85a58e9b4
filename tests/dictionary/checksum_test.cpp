// SPDX-License-Identifier: Apache-2.0
// Dictionary checksums of both versions and the padded-bytes checksum.
#include "dictionary/checksum.hpp"

#include <gtest/gtest.h>

#include "common/hex.hpp"
#include "dictionary/padded_checksum.hpp"

namespace {

using common::Bytes;

// A failed checksum is recorded and turned into an empty string, so the caller's comparison fails
// too instead of reading a result that has no value.
std::string checksumHex(common::ByteView dict, uint16_t version) {
  auto r = dictionary::Checksum(dict, version);
  EXPECT_TRUE(r.ok()) << r.error().text();
  return r ? common::toHex(*r) : "";
}

// The same bytes have a different checksum under each version, so a checksum means something only
// together with its version. An empty dictionary has one as well, and version 2 is refused.
TEST(Checksum, CheckValues) {
  const auto abc = common::asBytes("abc");
  EXPECT_EQ(checksumHex(abc, 0), "056fcc7511cc08cfdaf33624e5f2128dbbe4bd6c2a004042e6b8acde6a44d4c4");
  EXPECT_EQ(checksumHex(abc, 1), "013569f5b8a4e0d4400b48c5fc4b35fb3ef24f7822dcd7896ddbfbbb5599484f");
  EXPECT_EQ(checksumHex({}, 0), "0134373b65f439c874734ff51ea349327c140cde2e47a933146e6f9f2ad8eb17");
  EXPECT_EQ(checksumHex({}, 1), "0fc4b2c45cbb0be70d2791f1bc9b8605a8943f269edf5744fe27b4ce32824c95");
  auto bad = dictionary::Checksum(abc, 2);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), "unsupported version");
}

// Records the blocks written, and sums to their count.
struct RecordingHasher final : hash::Hasher {
  // Each Write is kept as its own entry, so the tests can check how the input was cut into blocks
  // and not only a digest.
  std::vector<Bytes> blocks;
  common::Result<size_t> Write(common::ByteView p) override {
    blocks.emplace_back(p.begin(), p.end());
    return p.size();
  }
  Bytes Sum(common::ByteView) override { return Bytes(32, static_cast<uint8_t>(blocks.size())); }
  void Reset() override { blocks.clear(); }
  size_t Size() const noexcept override { return 32; }
  size_t BlockSize() const noexcept override { return 32; }
};

TEST(ChecksumPaddedBytes, BlockLayout) {
  // Lengths on both sides of the 31-byte limit: nothing, a partial block, exactly one and two full
  // blocks, and one byte more than each.
  for (size_t len : {0, 3, 31, 32, 62, 63}) {
    Bytes dict(len);
    // Bytes count up from 1, so none is zero and data cannot be mistaken for padding.
    for (size_t i = 0; i < len; ++i) dict[i] = static_cast<uint8_t>(i + 1);
    RecordingHasher h;
    dictionary::ChecksumPaddedBytes(dict, static_cast<int64_t>(len), h, 255);
    // Data blocks are the length divided by 31, rounded up, and one block for the length follows.
    // 32 bytes give 2 + 1 = 3 blocks; an empty input gives the length block alone.
    ASSERT_EQ(h.blocks.size(), (len + 30) / 31 + 1) << len;
    for (size_t b = 0; b + 1 < h.blocks.size(); ++b) {
      Bytes want(32, 0);
      // The first byte of each block stays zero and 31 data bytes follow, which keeps the block's
      // big-endian value below 2^248 and so within 255 bits. A short last block is filled with
      // zeros.
      for (size_t i = 0; i < 31 && b * 31 + i < len; ++i) want[1 + i] = dict[b * 31 + i];
      EXPECT_EQ(h.blocks[b], want) << len << " " << b;
    }
    Bytes lengthBlock(32, 0);
    lengthBlock[31] = static_cast<uint8_t>(len);
    EXPECT_EQ(h.blocks.back(), lengthBlock);
  }
  // The whole input is hashed whatever the valid length says.
  RecordingHasher h;
  dictionary::ChecksumPaddedBytes(Bytes(40, 7), 5, h, 255);
  // 40 bytes make blocks of 31 and 9, then the length block, which holds the 5 passed in and not
  // 40.
  ASSERT_EQ(h.blocks.size(), 3u);
  EXPECT_EQ(h.blocks[2][31], 5);
}

// Bad arguments end the process rather than return an error: a length over the input's, a negative
// one, and a field size of 8. EXPECT_DEATH runs each call in a child process and matches its
// message.
TEST(ChecksumPaddedBytesDeathTest, InvalidArgumentsStop) {
  RecordingHasher h;
  EXPECT_DEATH(dictionary::ChecksumPaddedBytes(Bytes(3), 4, h, 255), "invalid length");
  EXPECT_DEATH(dictionary::ChecksumPaddedBytes(Bytes(3), -1, h, 255), "invalid length");
  EXPECT_DEATH(dictionary::ChecksumPaddedBytes(Bytes(3), 3, h, 8), "invalid field size");
}

}  // namespace
