// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "common/bitio.hpp"
#include "common/hex.hpp"
#include "common/io.hpp"

using namespace common;

TEST(ByteReader, FullReadEndOfData) {
  const Bytes data = {1, 2, 3};
  ByteReader r(data);
  std::array<uint8_t, 2> two{};
  // readFull returns an Error, so false means that both bytes were read.
  EXPECT_FALSE(r.readFull(two));
  // The short read uses up the last byte as well, which is why the same call then reports EOF
  // instead of unexpected EOF.
  EXPECT_EQ(r.readFull(two).text(), "unexpected EOF");  // one byte left
  EXPECT_EQ(r.readFull(two).text(), "EOF");             // nothing left
  r.seek(0);
  // Skipping 10 of 3 bytes stops at the end instead of running past it.
  r.skip(10);
  EXPECT_EQ(r.remaining(), 0u);
  uint8_t b;
  EXPECT_FALSE(r.readByte(b));
}

TEST(BitReader, MsbFirstAnyPositionAndSticky) {
  const Bytes data = {0b10110011, 0b01010101, 0xFF};
  BitReader r(data);
  EXPECT_EQ(r.readBits(3), 0b101u);
  uint8_t b = 0;
  ASSERT_TRUE(r.readByte(b));
  // Bits 3 to 10 span two bytes: 10011 from the first and 010 from the second. The next 13 bits
  // are the remaining 10101 and all of 0xFF.
  EXPECT_EQ(b, 0b10011010);
  EXPECT_EQ(r.readBits(13), 0b1010111111111u);
  EXPECT_EQ(r.bitsLeft(), 0u);
  // A read past the end yields 0, which could also be data, so only error() or failed() tells the
  // two apart.
  EXPECT_EQ(r.readBits(1), 0u);
  EXPECT_EQ(r.error().text(), "EOF");
  EXPECT_FALSE(r.readByte(b));
}

// A full 64-bit read takes eight whole bytes, and the ninth must still be there for the read after
// it.
TEST(BitReader, SixtyFourBits) {
  const Bytes data = {0x80, 1, 2, 3, 4, 5, 6, 0xFF, 0xAA};
  BitReader r(data);
  EXPECT_EQ(r.readBits(64), 0x80010203040506FFull);
  EXPECT_EQ(r.readBits(8), 0xAAu);
  EXPECT_FALSE(r.failed());
}

TEST(BitReader, ShortReadConsumesNothing) {
  const Bytes data = {0xAB};
  BitReader r(data);
  // Nine bits are asked of eight. The reader fails as a whole and does not hand out the bits it
  // has.
  EXPECT_EQ(r.readBits(9), 0u);
  EXPECT_TRUE(r.failed());
  EXPECT_EQ(r.readBits(8), 0u);  // sticky, even though 8 bits remain
}

TEST(BitWriter, RoundTripAndAlign) {
  Bytes out;
  BitWriter w(out);
  w.writeBits(0b101, 3);
  w.writeByte(0xFE);
  w.writeBits(0x123456789ABCDEF0ull, 64);
  // 3 + 8 + 64 = 75 bits. align() adds 5 zero bits to reach 80, that is 10 bytes, and a second
  // call has nothing to add.
  EXPECT_EQ(w.bitLength(), 75u);
  EXPECT_EQ(w.align(), 5u);
  EXPECT_EQ(w.align(), 0u);
  ASSERT_EQ(out.size(), 10u);
  BitReader r(out);
  EXPECT_EQ(r.readBits(3), 0b101u);
  EXPECT_EQ(r.readBits(8), 0xFEu);
  EXPECT_EQ(r.readBits(64), 0x123456789ABCDEF0ull);
  EXPECT_EQ(r.readBits(5), 0u);
}

// Every width from 0 to 64 at every accumulator fill: each value reads back,
// high bits beyond the width are dropped, and nothing is lost at a word edge.
TEST(BitWriter, EveryWidthAtEveryOffset) {
  Bytes out;
  BitWriter w(out);
  std::vector<std::pair<uint64_t, unsigned>> written;
  uint64_t x = 0x9E3779B97F4A7C15u;
  size_t bits = 0;
  for (unsigned round = 0; round < 3; ++round) {
    for (unsigned n = 0; n <= 64; ++n) {
      // A xorshift step from a fixed seed, so each run writes the same values.
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      w.writeBits(x, n);  // x has bits above n set: they must not show
      // The expected value is x cut to n bits; for n = 3 the mask is 7. Width 64 is taken apart
      // because shifting a 64-bit value by 64 is undefined in C++.
      written.emplace_back(n == 64 ? x : x & ((uint64_t{1} << n) - 1), n);
      bits += n;
      ASSERT_EQ(w.bitLength(), bits);
    }
  }
  // One round writes 0 + 1 + ... + 64 = 2080 bits, so three make 6240, exactly 780 bytes, and the
  // padding expected here is 0.
  EXPECT_EQ(w.align(), (8 - bits % 8) % 8);
  ASSERT_EQ(out.size(), (bits + 7) / 8);
  BitReader r(out);
  for (const auto& [v, n] : written) ASSERT_EQ(r.readBits(n), v) << n;
}

TEST(Hex, RoundTrip) {
  const Bytes b = {0x00, 0x0a, 0xff};
  EXPECT_EQ(toHex(b), "000aff");
  EXPECT_EQ(*fromHex("0x000AFF"), b);
  // An odd number of digits and a character that is no hex digit are both refused, while the 0x
  // prefix and capitals are accepted.
  EXPECT_FALSE(fromHex("abc"));
  EXPECT_FALSE(fromHex("zz"));
}
