// SPDX-License-Identifier: Apache-2.0
// Field-element packing: byte layouts, sizes, failure texts and round trips,
// with a bit-by-bit model of the layout as the reference for random data.
#include "packing/packing.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/hex.hpp"
#include "support/fixtures.hpp"

namespace {

using common::Bytes;
using common::ByteView;
using namespace packing;

// The result is dereferenced without a check, so only pass well-formed hex literals.
Bytes hexBytes(std::string_view h) { return *common::fromHex(h); }

// prefix followed by zero bytes up to total.
Bytes padded(std::string_view prefixHex, size_t total) {
  Bytes b = hexBytes(prefixHex);
  // resize would also cut a prefix longer than total, so total must be at least the prefix's
  // length.
  b.resize(total, 0);
  return b;
}

// Packs into a fresh vector. PackAlign appends, so the count it returns equals the vector's size
// only because out starts empty. A failure is recorded as non-fatal, and the caller still gets
// whatever out holds.
Bytes pack(ByteView a, int p, std::span<const PackAlignOption> opts = {}) {
  Bytes out;
  auto n = PackAlign(out, a, p, opts);
  EXPECT_TRUE(n.ok()) << n.error().text();
  if (n) {
    EXPECT_EQ(static_cast<size_t>(*n), out.size());
  }
  return out;
}

// The layout written out naively: the stream as a list of bits, cut into
// p-bit words, each placed right-aligned in its 32-byte word.
Bytes modelPack(ByteView data, int p, bool terminal) {
  // One int per bit, most significant bit of each byte first; this order defines the stream that
  // the words are cut from.
  std::vector<int> bits;
  for (uint8_t b : data)
    for (int i = 7; i >= 0; --i) bits.push_back((b >> i) & 1);
  // The terminal symbol is a 0xFF byte put right after the data, hence eight one bits.
  if (terminal)
    for (int i = 0; i < 8; ++i) bits.push_back(1);
  // Rounds up to whole words. Three bytes and the terminal are 32 bits and take one word; no data
  // and no terminal gives zero words and an empty result.
  const size_t words = (bits.size() + p - 1) / p;
  // Zero bits fill the last word, so the loop below can read p bits for each word without a bounds
  // check.
  bits.resize(words * p, 0);
  Bytes out(words * 32, 0);
  for (size_t w = 0; w < words; ++w) {
    for (int i = 0; i < p; ++i) {
      // Skips the 256 - p unused top bits of the word. With p = 254, w = 1 and i = 0, pos is 258:
      // byte 32, mask 0x80 >> 2 = 0x20.
      const size_t pos = w * 256 + (256 - p) + i;  // bit position in the output
      if (bits[w * p + i]) out[pos / 8] |= static_cast<uint8_t>(0x80 >> (pos % 8));
    }
  }
  return out;
}

// Fixed layouts checked in both directions. At 254 bits the stream moves right by two bits, so 01
// 02 03 ff becomes 00 40 80 ff c0; at 252 bits it moves by four and becomes 00 10 20 3f f0.
TEST(PackAlign, KnownLayouts) {
  const Bytes abc3 = hexBytes("010203");
  struct Case {
    Bytes in;
    int p;
    bool terminal;
    Bytes want;
  } cases[] = {
      {{}, 254, true, padded("3fc0", 32)},
      {{}, 252, true, padded("0ff0", 32)},
      {{}, 254, false, {}},
      {abc3, 254, true, padded("004080ffc0", 32)},
      {abc3, 252, true, padded("0010203ff0", 32)},
      {abc3, 254, false, padded("004080c0", 32)},
  };
  for (const auto& c : cases) {
    std::vector<PackAlignOption> opts;
    if (!c.terminal) opts.push_back(NoTerminalSymbol());
    EXPECT_EQ(common::toHex(pack(c.in, c.p, opts)), common::toHex(c.want)) << c.p << " " << c.terminal;
    auto back = UnpackAlign(c.want, c.p, !c.terminal);
    ASSERT_TRUE(back.ok()) << back.error().text();
    Bytes expect = c.in;
    // Without a terminal the data's length is not recorded, so three packed bytes come back as 32.
    // The expected length is taken from the result itself here; the bit-model test checks it
    // independently.
    if (!c.terminal) expect.resize(back->size(), 0);  // zero bits up to the word end
    EXPECT_EQ(*back, expect);
  }
}

// The ranges sit on the word boundaries. With a terminal, 30 bytes make 31 * 8 = 248 bits and fit
// one word, while 31 make 256 and need two; 62 make 504, exactly two 252-bit words. Without a
// terminal each boundary comes one byte later.
TEST(PackAlign, Sizes) {
  struct Case {
    int p;
    bool terminal;
    int64_t from, to, size;
  } cases[] = {
      {254, true, 0, 30, 32}, {254, true, 31, 62, 64}, {254, true, 63, 64, 96},
      {252, true, 0, 30, 32}, {252, true, 31, 62, 64}, {252, true, 63, 64, 96},
      {254, false, 0, 0, 0},  {254, false, 1, 31, 32}, {254, false, 32, 63, 64},
  };
  for (const auto& c : cases) {
    for (int64_t len = c.from; len <= c.to; ++len) {
      std::vector<PackAlignOption> opts;
      if (!c.terminal) opts.push_back(NoTerminalSymbol());
      EXPECT_EQ(PackAlignSize(len, c.p, opts), c.size) << c.p << " " << c.terminal << " " << len;
      EXPECT_EQ(pack(Bytes(static_cast<size_t>(len), 0xA5), c.p, opts).size(), static_cast<size_t>(c.size));
    }
  }
  // Additional inputs count towards the size without being read.
  EXPECT_EQ(PackAlignSize(10, 254, WithAdditionalInput({ByteView(), ByteView(hexBytes("0102"))})), 32);
  // 10 + 21 bytes and the terminal byte are 256 bits, two more than one 254-bit word holds, so the
  // size is two words.
  EXPECT_EQ(PackAlignSize(10, 254, WithAdditionalInput({ByteView(Bytes(21))})), 64);
}

// Lengths 0 to 159 reach 1280 stream bits with the terminal, which is six words at either packing
// size, so data crosses several word boundaries at varying bit offsets.
TEST(PackAlign, MatchesBitModelAndRoundTrips) {
  std::mt19937 rng(7);
  for (int p : {252, 254}) {
    for (size_t len = 0; len < 160; ++len) {
      Bytes data(len);
      for (auto& b : data) b = static_cast<uint8_t>(rng());
      for (bool terminal : {true, false}) {
        std::vector<PackAlignOption> opts;
        if (!terminal) opts.push_back(NoTerminalSymbol());
        const Bytes packed = pack(data, p, opts);
        ASSERT_EQ(packed, modelPack(data, p, terminal)) << p << " " << len << " " << terminal;
        auto back = UnpackAlign(packed, p, !terminal);
        ASSERT_TRUE(back.ok()) << back.error().text();
        if (terminal) {
          EXPECT_EQ(*back, data);
        } else {
          // Whole words come back, rounded up to bytes: one 254-bit word gives (254 + 7) / 8 = 32
          // bytes, two give 515 / 8 = 64.
          ASSERT_EQ(back->size(), (packed.size() / 32 * p + 7) / 8);
          EXPECT_TRUE(std::equal(data.begin(), data.end(), back->begin()));
          EXPECT_TRUE(
              std::all_of(back->begin() + static_cast<long>(len), back->end(), [](uint8_t b) { return b == 0; }));
        }
      }
    }
  }
}

// Cutting the input into pieces must not change the stream: pieces join without padding, and one
// terminal follows the last. cut1 = 0 makes the first piece empty, and cut2 = cut1 the second.
TEST(PackAlign, AdditionalInputsEqualConcatenation) {
  std::mt19937 rng(11);
  Bytes all(300);
  for (auto& b : all) b = static_cast<uint8_t>(rng());
  const ByteView v(all);
  for (size_t cut1 : {0, 1, 7, 31, 100}) {
    for (size_t cut2 : {cut1, cut1 + 3, size_t{299}}) {
      const Bytes want = pack(v, 254);
      Bytes got;
      // Several options accumulate in order.
      auto n = PackAlign(got, v.first(cut1), 254, WithAdditionalInput({v.subspan(cut1, cut2 - cut1)}),
                         WithAdditionalInput({ByteView(), v.subspan(cut2)}));
      ASSERT_TRUE(n.ok());
      EXPECT_EQ(got, want) << cut1 << " " << cut2;
      // A Writer sink gives the same bytes.
      Bytes viaWriter;
      common::VectorWriter w(viaWriter);
      ASSERT_TRUE(PackAlign(w, v.first(cut1), 254, WithAdditionalInput({v.subspan(cut1)})).ok());
      EXPECT_EQ(viaWriter, want);
    }
  }
}

TEST(PackAlign, LastByteUnusedBits) {
  const Bytes data(32, 0xFF);
  Bytes scratch;
  // The terminal symbol is on by default, and it is refused when the data does not end on a byte
  // boundary.
  auto bad = PackAlign(scratch, data, 254, WithLastByteNbUnusedBits(3));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), "terminal symbols with byte aligned input not yet supported");
  // The last option wins.
  EXPECT_TRUE(PackAlign(scratch, data, 254, WithLastByteNbUnusedBits(3), WithLastByteNbUnusedBits(0)).ok());

  // 256 bits need two words; 253 fit in one, whose last bit is the first of
  // the three unused bits, taken from the stream as it stands.
  Bytes out;
  auto n = PackAlign(out, data, 254, NoTerminalSymbol(), WithLastByteNbUnusedBits(3));
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 32);
  EXPECT_EQ(common::toHex(out), "3f" + std::string(62, 'f'));
  // More unused bits than data: nothing to pack.
  EXPECT_EQ(PackAlignSize(0, 254, NoTerminalSymbol(), WithLastByteNbUnusedBits(255)), 0);
  // The count exceeds the zero bits available, and the result must be zero words, not a negative
  // or wrapped size.
  EXPECT_EQ(pack({}, 254, std::vector{NoTerminalSymbol(), WithLastByteNbUnusedBits(255)}).size(), 0u);
}

TEST(PackAlign, SinkFailureIsWrapped) {
  struct Refusing final : common::Writer {
    common::Error err{"disk full"};
    // Returns a copy of err, so the is() check below needs the wrapped error to match its cause
    // through the added prefix.
    common::Error write(ByteView) override { return err; }
  } w;
  auto n = PackAlign(w, hexBytes("01"), 254);
  ASSERT_FALSE(n.ok());
  EXPECT_EQ(n.error().text(), "when writing to w: disk full");
  EXPECT_TRUE(n.error().is(w.err));
}

TEST(PackAlign, AppendsAndAcceptsViewsIntoItsOwnOutput) {
  Bytes out = hexBytes("aabb");
  ASSERT_TRUE(PackAlign(out, hexBytes("010203"), 254).ok());
  EXPECT_EQ(common::toHex(out), "aabb" + common::toHex(padded("004080ffc0", 32)));

  // Input and output share storage here. Appending 32 bytes to a 3-byte vector may reallocate it
  // and invalidate the view, so PackAlign has to be done with the input before the output grows.
  Bytes self = hexBytes("010203");
  ASSERT_TRUE(PackAlign(self, ByteView(self), 254).ok());
  EXPECT_EQ(common::toHex(self), "010203" + common::toHex(padded("004080ffc0", 32)));
}

TEST(UnpackAlign, Failures) {
  struct Case {
    Bytes in;
    int p;
    bool noTerminal;
    std::string want;
  } cases[] = {
      {Bytes(33), 254, false, "invalid data length; expected multiple of 32"},
      {Bytes(33), 252, true, "invalid data length; expected multiple of 32"},
      {{}, 254, false, "invalid terminal symbol"},
      {Bytes(64), 254, false, "invalid terminal symbol"},
      {Bytes(64), 252, false, "invalid terminal symbol"},
      {padded("1fc0", 32), 254, false, "invalid terminal symbol"},  // last non-zero byte 0x7F
      {Bytes(32), 200, true, "unsupported packing size 200"},
      {Bytes(32), 0, true, "unsupported packing size 0"},
  };
  // The 33-byte inputs are all zeros and so hold no terminal either; the length must be reported
  // first. An empty input fails when a terminal is expected, since even empty data packs to one
  // word.
  for (const auto& c : cases) {
    auto r = UnpackAlign(c.in, c.p, c.noTerminal);
    ASSERT_FALSE(r.ok()) << c.want;
    EXPECT_EQ(r.error().text(), c.want);
  }
  Bytes scratch;
  auto r = PackAlign(scratch, hexBytes("01"), -1);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "unsupported packing size -1");
  // PackAlignSize returns a plain number, so an unsupported size shows as -1; check for it before
  // converting to an unsigned type.
  EXPECT_EQ(PackAlignSize(1, 0), -1);
}

TEST(UnpackAlign, IgnoresTopBitsAboveThePackingSize) {
  const Bytes data = hexBytes("0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20ff00");
  for (int p : {252, 254}) {
    Bytes packed = pack(data, p);
    // The mask covers the 256 - p unused bits: two for 254, four for 252. The 34 data bytes and
    // the terminal take two words, so the loop below dirties both.
    const uint8_t top = p == 254 ? 0xC0 : 0xF0;
    for (size_t i = 0; i < packed.size(); i += 32) packed[i] |= top;
    auto back = UnpackAlign(packed, p, false);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, data);
  }
}

// The terminal is the last non-zero byte of the stream. Data ff 00 is stored as ff 00 ff, so a
// search from the end meets the added byte first and the data's own zeros and FFs survive.
TEST(UnpackAlign, RoundTripsDataEndingInZerosOrFF) {
  for (std::string_view h : {"00", "0000", "ff", "ffff", "01ff00", "0100000000", "00ff", "ff00ff00"}) {
    for (int p : {252, 254}) {
      const Bytes data = hexBytes(h);
      auto back = UnpackAlign(pack(data, p), p, false);
      ASSERT_TRUE(back.ok());
      EXPECT_EQ(*back, data) << h << " " << p;
    }
  }
}

TEST(UnpackAlign, RoundTripsMainnetBlocks) {
  for (const auto& f : testsupport::mainnetBlockFiles()) {
    const Bytes block = testsupport::readFixture(f);
    for (int p : {252, 254}) {
      auto back = UnpackAlign(pack(block, p), p, false);
      ASSERT_TRUE(back.ok()) << f;
      EXPECT_EQ(*back, block) << f << " " << p;
    }
  }
}

// The words' low p bits laid end to end, bit by bit, padded to whole bytes.
Bytes modelUnpack(ByteView packed, int p) {
  // Word width depends on p here, unlike the fixed 256 bits in modelPack.
  const size_t wordBits = static_cast<size_t>(BytesPerElem(p)) * 8;
  const size_t words = packed.size() * 8 / wordBits;
  Bytes out((words * static_cast<size_t>(p) + 7) / 8, 0);
  size_t at = 0;
  for (size_t w = 0; w < words; ++w) {
    // Starts past the unused top bits, while at runs on across words without a gap, so the second
    // word's first bit lands right after the first word's last.
    for (size_t i = wordBits - static_cast<size_t>(p); i < wordBits; ++i, ++at) {
      const size_t pos = w * wordBits + i;
      if ((packed[pos / 8] >> (7 - pos % 8)) & 1) out[at / 8] |= static_cast<uint8_t>(0x80 >> (at % 8));
    }
  }
  return out;
}

TEST(UnpackAlign, MatchesBitModelAtEverySupportedSize) {
  std::mt19937 rng(11);
  for (int p = 1; p <= 256; ++p) {
    // Asks the library which sizes it supports, so a size added there is tested without a change
    // here.
    if (!IsSupportedPackingSize(p)) continue;
    const size_t bytesPerElem = static_cast<size_t>(BytesPerElem(p));
    for (size_t words : {0u, 1u, 2u, 3u, 4u, 5u, 9u, 64u, 65u}) {
      Bytes packed(words * bytesPerElem);
      for (auto& b : packed) b = static_cast<uint8_t>(rng());  // the unused top bits set too
      auto back = UnpackAlign(packed, p, true);
      ASSERT_TRUE(back.ok()) << back.error().text();
      ASSERT_EQ(*back, modelUnpack(packed, p)) << p << " " << words;
      // Reused storage holding other bytes gives the same result.
      Bytes storage(3 * packed.size() + 64, 0xEE);
      auto n = UnpackAlignInto(packed, p, true, storage);
      ASSERT_TRUE(n.ok());
      // The four-iterator form also compares lengths, so *n must equal the size of the fresh
      // result. The 0xEE fill exposes bits merged into old content instead of overwriting it;
      // bytes past *n are not checked.
      EXPECT_TRUE(std::equal(back->begin(), back->end(), storage.begin(), storage.begin() + static_cast<long>(*n)));
    }
  }
}

}  // namespace
