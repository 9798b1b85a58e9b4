// SPDX-License-Identifier: Apache-2.0
// Legacy LZSS stream: header, widths per level, dictionary priming, decoder
// paths and every failure text.
#include "blob/v0/lzss/lzss.hpp"

#include <string>

#include <gtest/gtest.h>

#include "blob_v0/writer/v0_writer.hpp"

namespace {

namespace lz = blob::v0::lzss;
using common::Bytes;
using v0test::LegacyStream;

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::string errorOf(const Bytes& stream, const Bytes& dict) {
  auto r = lz::Decompress(stream, dict);
  return r ? "<ok>" : r.error().text();
}

TEST(LegacyLzssHeader, FailuresAndLevelZero) {
  struct Case {
    Bytes in;
    std::string err;
  };
  const Case cases[] = {
      {{}, "failed to read header: EOF"},
      {{0x00}, "failed to read header: unexpected EOF"},
      {{0x00, 0x00}, "failed to read header: unexpected EOF"},
      {{0x01, 0x00, 0x00}, "unsupported compressor version"},  // version 1, little-endian
      {{0x00, 0x01, 0x00}, "unsupported compressor version"},  // version 256 (the current stream's header)
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(c.in, {}), c.err);

  // Level 0: the body as it is, the dictionary never looked at.
  auto r = lz::Decompress(Bytes{0x00, 0x00, 0x00, 0xFF, 0xFE, 0x01}, {});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, (Bytes{0xFF, 0xFE, 0x01}));
  EXPECT_TRUE(lz::Decompress(Bytes{0x00, 0x00, 0x00}, {})->empty());

  const Bytes raw = {0x34, 0x12, 0xC7, 0x00};
  common::ByteReader br(raw);
  lz::Header h;
  const auto res = h.ReadFrom(br);
  EXPECT_FALSE(res.err);
  EXPECT_EQ(res.n, 3);
  EXPECT_EQ(h.Version, 0x1234);
  EXPECT_EQ(h.Level, 0xC7);
  EXPECT_EQ(br.position(), 3u);
}

TEST(LegacyLzssKinds, WidthsPerLevel) {
  struct Case {
    uint8_t level;
    size_t dictLen;
    int shortBits, longBits, dictBits, shortRef, longRef;
  };
  const Case cases[] = {
      {1, 65539, 14, 19, 17, 30, 35},
      {2, 65539, 14, 20, 18, 30, 36},
      {4, 65539, 16, 20, 20, 32, 36},
      {8, 65539, 16, 24, 24, 32, 40},
      {0, 65539, 14, 19, 17, 30, 35},  // level 0 leaves widths alone
      {3, 0, 15, 21, 0, 31, 37},       // bit length of 0 is 0
      {200, 3, 200, 200, 200, 216, 216},
      // 8-bit wrapping: 14 + 254 = 268 = 12 (mod 256), 12 / 255 = 0.
      {255, 3, 0, 0, 0, 16, 16},
      // 19 + 242 = 261 = 5 (mod 256) -> 0, while 14 + 242 = 256 = 0 -> 0.
      {243, 100, 0, 0, 243, 16, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.level));
    const auto k = lz::InitBackRefTypes(c.dictLen, c.level);
    EXPECT_EQ(k.shortType.Delimiter, 0xFE);
    EXPECT_EQ(k.longType.Delimiter, 0xFD);
    EXPECT_EQ(k.dictType.Delimiter, 0xFF);
    EXPECT_EQ(k.shortType.NbBitsAddress, c.shortBits);
    EXPECT_EQ(k.longType.NbBitsAddress, c.longBits);
    EXPECT_EQ(k.dictType.NbBitsAddress, c.dictBits);
    EXPECT_EQ(k.shortType.NbBitsBackRef, c.shortRef);
    EXPECT_EQ(k.longType.NbBitsBackRef, c.longRef);
    EXPECT_FALSE(k.shortType.dictOnly);
    EXPECT_FALSE(k.longType.dictOnly);
    EXPECT_TRUE(k.dictType.dictOnly);
    EXPECT_EQ(k.shortType.maxLength, 256);
  }
  // 8 + 240 + 8 = 256 wraps to 0 bits, and ceil(0 / 8) = 0 bytes.
  const auto k240 = lz::InitBackRefTypes(3, 240);
  EXPECT_EQ(k240.shortType.NbBitsAddress, 240);
  EXPECT_EQ(k240.shortType.NbBitsBackRef, 0);
  EXPECT_EQ(k240.shortType.nbBytesBackRef, 0);
}

TEST(LegacyLzssDict, AugmentAppendsAllThreeUnlessAllPresent) {
  EXPECT_EQ(lz::AugmentDict(Bytes{}), (Bytes{0xFF, 0xFE, 0xFD}));
  EXPECT_EQ(lz::AugmentDict(Bytes{0xFD, 0xFE, 0xFF}), (Bytes{0xFD, 0xFE, 0xFF}));
  // Lacking only 0xFD still grows by three bytes.
  EXPECT_EQ(lz::AugmentDict(Bytes{0xFF, 0x01, 0xFE}), (Bytes{0xFF, 0x01, 0xFE, 0xFF, 0xFE, 0xFD}));
}

TEST(LegacyLzssDecode, EverySymbolKindAtSeveralLevels) {
  const Bytes dict = bytesOf("hello world");  // augmented: 14 bytes
  for (const uint8_t level : std::initializer_list<uint8_t>{1, 2, 3, 4, 7, 8, 16}) {
    SCOPED_TRACE(static_cast<int>(level));
    LegacyStream s(level, 14);
    s.literal('a').literal('b').literal('c');
    s.shortRef(5, 3);    // overlapping: abcabcab
    s.shortRef(200, 1);  // run of 'b'
    s.dictRef(5, 6);     // "world"
    s.dictRef(3, 11);    // the reserved bytes FF FE FD
    s.longRef(4, 213);   // back to the start: "abca"
    s.dictRef(14, 0);    // the whole augmented dictionary
    Bytes want = bytesOf("abcabcab");
    want.insert(want.end(), 200, 'b');
    for (char ch : std::string_view("world")) want.push_back(static_cast<uint8_t>(ch));
    want.insert(want.end(), {0xFF, 0xFE, 0xFD});
    for (char ch : std::string_view("abca")) want.push_back(static_cast<uint8_t>(ch));
    for (char ch : std::string_view("hello world")) want.push_back(static_cast<uint8_t>(ch));
    want.insert(want.end(), {0xFF, 0xFE, 0xFD});
    auto r = lz::Decompress(s.done(), dict);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(*r, want);
  }
}

TEST(LegacyLzssDecode, LevelEightStaysByteAligned) {
  // Dictionary "xy" + FF FE FD: 5 bytes, bit length 3, aligned to 8.
  const Bytes stream = {
      0x00, 0x00, 0x08,              // version 0, level 8
      'a',                           // literal, 8 bits
      0xFE, 0x01, 0x00, 0x00,        // short: length 2, distance 1 (16-bit field)
      0xFD, 0x00, 0x00, 0x00, 0x02,  // long: length 1, distance 3 (24-bit field)
      0xFF, 0x01, 0x00,              // dict: length 2 from offset 0 (8-bit field)
      'z',
  };
  auto r = lz::Decompress(stream, bytesOf("xy"));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, bytesOf("aaaaxyz"));
}

TEST(LegacyLzssDecode, EndOfStream) {
  // Up to 7 trailing bits are ignored, whatever they are.
  for (const uint64_t pad : {0, 1, 2, 3}) {
    LegacyStream s(1, 3);
    s.literal('q').shortRef(1, 1).bits(pad, 2);  // 8 + 30 + 2 bits
    auto r = lz::Decompress(s.done(), {});
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, bytesOf("qq"));
  }

  // A reference cut short fails with the reader's "EOF", not with the output.
  Bytes cut = LegacyStream(1, 3).literal('q').shortRef(1, 1).done();  // 8 + 30 bits -> 5 bytes
  cut.pop_back();
  EXPECT_EQ(errorOf(cut, {}), "EOF");
}

TEST(LegacyLzssDecode, FailureTexts) {
  const Bytes dict = bytesOf("abcdefghijklmnopqrstuvwxyz");  // 29 bytes augmented, 5 bits
  EXPECT_EQ(errorOf(LegacyStream(1, 29).shortRef(4, 7).done(), dict),
            "invalid short backref {7 4 {254 14 8 30 4 16384 256 false}} - output buffer is only 0 bytes long");
  EXPECT_EQ(errorOf(LegacyStream(1, 29).literal('a').literal('b').longRef(2, 3).done(), dict),
            "invalid long backref {3 2 {253 19 8 35 5 524288 256 false}} - output buffer is only 2 bytes long");
  // Offset 0 with length L copies the whole dictionary; offset L fails.
  auto whole = lz::Decompress(LegacyStream(1, 29).dictRef(29, 0).done(), dict);
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, lz::AugmentDict(dict));
  EXPECT_EQ(errorOf(LegacyStream(1, 29).dictRef(1, 29).done(), dict),
            "invalid dict backref {29 1 {255 5 8 21 3 32 256 true}} - dict is only 29 bytes long");
  EXPECT_EQ(errorOf(LegacyStream(1, 29).dictRef(2, 28).done(), dict),
            "invalid dict backref {28 2 {255 5 8 21 3 32 256 true}} - dict is only 29 bytes long");
}

TEST(LegacyLzssDecode, WideAddressFieldsAreExact) {
  // Level 100: every address field is 100 bits wide.
  LegacyStream ok(100, 3);
  ok.literal('a').longRef(3, 1).shortRef(2, 4);
  auto r = lz::Decompress(ok.done(), {});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, bytesOf("aaaaaa"));

  // A distance of 2^64 + 1 is reported exactly, not cut to 64 bits.
  LegacyStream far(100, 3);
  far.literal('a').bits(0xFD, 8).bits(0, 8).bits(1, 36).bits(0, 64);
  EXPECT_EQ(errorOf(far.done(), {}),
            "invalid long backref {18446744073709551617 1 {253 100 8 116 15 1267650600228229401496703205376 256 "
            "false}} - output buffer is only 1 bytes long");
}

TEST(LegacyLzssDecode, OutputStaysBoundedForZeroWidthReferences) {
  // Level 255 makes short references 16 bits long, each yielding 256 bytes.
  LegacyStream s(255, 3);
  s.literal('z');
  for (int i = 0; i < 100; ++i) s.shortRef(256, 1);
  const Bytes stream = s.done();
  auto r = lz::Decompress(stream, {});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 1 + 100 * 256u);
  EXPECT_LE(r->size(), 128 * stream.size());
}

TEST(LegacyLzssDecode, GreedyCompressorRoundTrips) {
  Bytes data;
  for (int i = 0; i < 30000; ++i) data.push_back(static_cast<uint8_t>((i * 7919) % 251 + (i % 97 == 0 ? 4 : 0)));
  for (int i = 0; i < 600; ++i) data.push_back(static_cast<uint8_t>(0xFD + i % 3));
  const Bytes dict(data.begin() + 100, data.begin() + 3000);
  for (const uint8_t level : std::initializer_list<uint8_t>{0, 1, 2, 4, 8}) {
    SCOPED_TRACE(static_cast<int>(level));
    auto r = lz::Decompress(v0test::CompressLegacy(data, dict, level), dict);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(*r, data);
  }
}

}  // namespace
