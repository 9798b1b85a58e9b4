// SPDX-License-Identifier: Apache-2.0
// MiMC checksum of data packed at 252 bits: the version-1 dictionary
// checksum's check values, and already-packed input.
#include "packing/checksum.hpp"

#include <gtest/gtest.h>

#include <random>

#include "common/hex.hpp"

namespace {

using common::Bytes;
using namespace packing;

std::string checksumHex(common::ByteView data, int inputPackingSize, std::span<const PackAlignOption> opts = {}) {
  auto r = MiMCChecksumPackedData(data, inputPackingSize, opts);
  EXPECT_TRUE(r.ok()) << r.error().text();
  return r ? common::toHex(*r) : "";
}

TEST(MiMCChecksumPackedData, CheckValues) {
  Bytes packed;
  ASSERT_TRUE(PackAlign(packed, common::asBytes("abc"), 252).ok());
  Bytes word = *common::fromHex("0616263ff0");
  word.resize(32, 0);
  EXPECT_EQ(packed, word);
  EXPECT_EQ(checksumHex(common::asBytes("abc"), 8), "013569f5b8a4e0d4400b48c5fc4b35fb3ef24f7822dcd7896ddbfbbb5599484f");
  EXPECT_EQ(checksumHex({}, 8), "0fc4b2c45cbb0be70d2791f1bc9b8605a8943f269edf5744fe27b4ce32824c95");
}

TEST(MiMCChecksumPackedData, PackedInputIsHashedByItsDataBits) {
  std::mt19937 rng(5);
  Bytes raw(127);  // 4 words at 254 bits carry 1016 bits = 127 bytes
  for (auto& b : raw) b = static_cast<uint8_t>(rng());
  Bytes packed;
  ASSERT_TRUE(PackAlign(packed, raw, 254, NoTerminalSymbol()).ok());
  ASSERT_EQ(packed.size(), 128u);
  const std::vector noTerminal{NoTerminalSymbol()};
  EXPECT_EQ(checksumHex(packed, 254, noTerminal), checksumHex(raw, 8, noTerminal));
  // The top bits of packed words carry nothing.
  packed[0] |= 0xC0;
  EXPECT_EQ(checksumHex(packed, 254, noTerminal), checksumHex(raw, 8, noTerminal));

  // One word is 254 bits: two unused bits, which need NoTerminalSymbol.
  const common::ByteView one = common::ByteView(packed).first(32);
  auto bad = MiMCChecksumPackedData(one, 254);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), "terminal symbols with byte aligned input not yet supported");
  // The computed unused-bits count overrides the caller's.
  const std::vector callerBits{NoTerminalSymbol(), WithLastByteNbUnusedBits(7)};
  EXPECT_EQ(checksumHex(one, 254, callerBits), checksumHex(one, 254, noTerminal));

  auto badLength = MiMCChecksumPackedData(common::ByteView(packed).first(33), 254);
  ASSERT_FALSE(badLength.ok());
  EXPECT_EQ(badLength.error().text(), "invalid data length; expected multiple of 32");
}

}  // namespace
