// SPDX-License-Identifier: Apache-2.0
#include "lzss/stream.hpp"
#include "common/bitio.hpp"
#include "lzss/priming.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using common::Bytes;

// Builds a stream body bit by bit: literal(), ref(kind, length, distance).
class StreamBuilder {
 public:
  explicit StreamBuilder(bool raw = false) : bw_(out_) { out_ = {0x00, 0x01, static_cast<uint8_t>(raw ? 1 : 0)}; }
  StreamBuilder& literal(uint8_t b) {
    bw_.writeBits(b, 8);
    return *this;
  }
  StreamBuilder& shortRef(int length, int distance) {
    bw_.writeBits(0xFE, 8);
    bw_.writeBits(static_cast<uint64_t>(length - 1), 8);
    bw_.writeBits(static_cast<uint64_t>(distance - 1), 14);
    return *this;
  }
  StreamBuilder& dynRef(int length, int distance) {
    bw_.writeBits(0xFF, 8);
    bw_.writeBits(static_cast<uint64_t>(length - 1), 8);
    bw_.writeBits(static_cast<uint64_t>(distance - 1), 21);
    return *this;
  }
  StreamBuilder& bits(uint64_t v, unsigned n) {
    bw_.writeBits(v, n);
    return *this;
  }
  Bytes done() {
    bw_.align();
    return out_;
  }

 private:
  Bytes out_;
  common::BitWriter bw_;
};

Bytes str(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(LzssHeader, WriteAndReadBack) {
  Bytes out;
  common::VectorWriter w(out);
  const auto res = lzss::Header{1, true}.WriteTo(w);
  EXPECT_EQ(res.n, 3);
  EXPECT_FALSE(res.err);
  EXPECT_EQ(out, (Bytes{0x00, 0x01, 0x01}));

  struct Case {
    Bytes in;
    int64_t n;
    std::string err;
  };
  for (const Case& c : std::vector<Case>{{{}, 0, "EOF"},
                                         {{0x00, 0x01}, 0, "unexpected EOF"},
                                         {{0x00, 0x01, 0x02}, 3, "expected 0 or 1"},
                                         {{0x00, 0x07, 0x00}, 3, ""}}) {
    common::ByteReader r(c.in);
    lzss::Header h;
    const auto rr = h.ReadFrom(r);
    EXPECT_EQ(rr.n, c.n);
    EXPECT_EQ(rr.err.text(), c.err);
  }
}

// A sink that refuses from its k-th write on.
class FailingWriter final : public common::Writer {
 public:
  explicit FailingWriter(int okWrites) : ok_(okWrites) {}
  common::Error write(common::ByteView) override { return ok_-- > 0 ? common::Error() : common::Error("sink full"); }

 private:
  int ok_;
};

TEST(LzssHeader, WriteCountsOnFailure) {
  FailingWriter none(0), one(1);
  EXPECT_EQ(lzss::Header{}.WriteTo(none).n, 0);
  const auto r = lzss::Header{}.WriteTo(one);
  EXPECT_EQ(r.n, 2);
  EXPECT_EQ(r.err.text(), "sink full");
}

TEST(LzssStream, BackrefKindsAndFormatting) {
  const auto s = lzss::NewShortBackrefType();
  const auto d = lzss::NewDynamicBackrefType(1000);
  EXPECT_EQ(s.NbBitsBackRef, 30);
  EXPECT_EQ(s.nbBytesBackRef, 4);
  EXPECT_EQ(s.maxAddress, 16384);
  EXPECT_EQ(d.NbBitsBackRef, 37);
  EXPECT_EQ(d.nbBytesBackRef, 5);
  EXPECT_EQ(d.maxAddress, 2097152);
  EXPECT_EQ(d.DictLen, 1000);
  const lzss::backref b{3, 4, s};
  EXPECT_EQ(lzss::formatPlusV(b),
            "{address:3 length:4 bType:{Delimiter:254 NbBitsAddress:14 NbBitsLength:8 NbBitsBackRef:30 "
            "nbBytesBackRef:4 maxAddress:16384 maxLength:256 DictLen:0}}");
  EXPECT_EQ(lzss::formatV(b), "{3 4 {254 14 8 30 4 16384 256 0}}");
}

TEST(LzssStream, BackrefWireForm) {
  // Encoding side: a dynamic reference at input position 10 to dictionary
  // offset 2 of a 100-byte dictionary has distance 10 + 100 - 2 = 108.
  Bytes out;
  common::BitWriter bw(out);
  lzss::bitWriterSink sink(bw);
  const lzss::backref b{2, 7, lzss::NewDynamicBackrefType(100)};
  b.writeTo(sink, 10);
  bw.align();
  common::BitReader r(out);
  EXPECT_EQ(r.readBits(8), 0xFFu);
  lzss::backref got{0, 0, lzss::NewDynamicBackrefType(100)};
  ASSERT_FALSE(got.readFrom(r));
  EXPECT_EQ(got.length, 7);
  EXPECT_EQ(got.address, 108);

  lzss::bitCounterWriter counter;
  b.writeTo(counter, 10);
  EXPECT_EQ(counter.nbBits(), 37);
  EXPECT_EQ(counter.Len(), 5);
}

TEST(LzssStream, AugmentDict) {
  struct Case {
    Bytes in, want;
  };
  for (const Case& c : std::vector<Case>{{{}, {0xFE, 0xFF}},
                                         {{0xFF, 0x01, 0xFE}, {0xFF, 0x01, 0xFE}},
                                         {{0xFE, 0x41}, {0xFE, 0x41, 0xFE, 0xFF}},
                                         {{0xFF}, {0xFF, 0xFE, 0xFF}}}) {
    EXPECT_EQ(lzss::AugmentDict(c.in), c.want);
  }
}

TEST(LzssDecompress, ValidStreams) {
  const Bytes dict = str("hello world");  // augmented to 13 bytes
  struct Case {
    const char* name;
    Bytes stream;
    Bytes want;
  };
  const std::vector<Case> cases = {
      {"empty body", {0x00, 0x01, 0x00}, {}},
      {"raw body", {0x00, 0x01, 0x01, 0xFE, 0xFF, 0x00}, {0xFE, 0xFF, 0x00}},
      {"padding bits set", StreamBuilder().literal('a').shortRef(3, 1).bits(0x3, 2).done(), str("aaaa")},
      {"overlapping short copy", StreamBuilder().literal('x').shortRef(200, 1).done(), Bytes(201, 'x')},
      {"period-3 copy", StreamBuilder().literal('a').literal('b').literal('c').shortRef(7, 3).done(),
       str("abcabcabca")},
      // distance L + n with n = 0 reads dictionary offset 0
      {"dictionary start", StreamBuilder().dynRef(5, 13).done(), str("hello")},
      {"reserved bytes from the augmented tail", StreamBuilder().literal('q').dynRef(2, 3).done(),
       Bytes{'q', 0xFE, 0xFF}},
      {"dynamic copy inside the output", StreamBuilder().literal('a').literal('b').dynRef(4, 2).done(), str("ababab")},
  };
  for (const auto& c : cases) {
    auto r = lzss::Decompress(c.stream, dict);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().text();
    EXPECT_EQ(*r, c.want) << c.name;
  }
}

TEST(LzssDecompress, Failures) {
  const Bytes dict = str("hello world");  // L = 13
  const std::string shortType =
      "bType:{Delimiter:254 NbBitsAddress:14 NbBitsLength:8 NbBitsBackRef:30 nbBytesBackRef:4 maxAddress:16384 "
      "maxLength:256 DictLen:0}";
  const std::string dynType =
      "bType:{Delimiter:255 NbBitsAddress:21 NbBitsLength:8 NbBitsBackRef:37 nbBytesBackRef:5 maxAddress:2097152 "
      "maxLength:256 DictLen:13}";
  // 8 + 30 + 30 + 37 bits with the last bit missing: exactly 13 bytes, no
  // padding to stand in for it.
  const Bytes cut =
      StreamBuilder().literal('a').shortRef(4, 1).shortRef(4, 1).bits(0xFF, 8).bits(1, 8).bits(0, 20).done();
  ASSERT_EQ(cut.size(), 3u + 13u);

  struct Case {
    const char* name;
    Bytes stream;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"no header", {}, "failed to read header: EOF"},
      {"short header", {0x00, 0x01}, "failed to read header: unexpected EOF"},
      {"bad flag", {0x00, 0x01, 0x02}, "failed to read header: expected 0 or 1"},
      {"bad version", {0x00, 0x02, 0x00}, "unsupported compressor version"},
      {"short ref first", StreamBuilder().shortRef(4, 3).done(),
       "invalid short backref {address:3 length:4 " + shortType + "} - output buffer is only 0 bytes long"},
      {"short ref too far", StreamBuilder().literal('a').literal('b').shortRef(4, 3).done(),
       "invalid short backref {address:3 length:4 " + shortType + "} - output buffer is only 2 bytes long"},
      {"before the dictionary", StreamBuilder().dynRef(1, 14).done(),
       "invalid dynamic backref {address:14 length:1 " + dynType + "} - dict is only 13 bytes long; dictStart = -1"},
      // dictionary offset 10 + 4 bytes passes the dictionary end, although the
      // output would have the bytes
      {"past the dictionary end", StreamBuilder().literal('a').dynRef(4, 4).done(),
       "invalid dynamic backref {address:4 length:4 " + dynType + "} - dict is only 13 bytes long; dictStart = 10"},
      {"reference cut short", cut, "EOF"},
      {"dynamic delimiter alone", StreamBuilder().literal('a').bits(0xFF, 8).done(), "EOF"},
  };
  for (const auto& c : cases) {
    auto r = lzss::Decompress(c.stream, dict);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().text(), c.err) << c.name;
  }
  // The end-of-data failure is the reader's sentinel itself.
  EXPECT_TRUE(lzss::Decompress(cut, dict).error().is(common::ErrEOF()));
}

TEST(LzssDecompress, DictionaryShiftAfterAugmentation) {
  // {0xFE, 'a'} lacks 0xFF: it becomes FE 'a' FE FF, L = 4, so distance 4
  // reaches offset 0 from an empty output and the 'a' after one byte.
  const Bytes dict = {0xFE, 'a'};
  EXPECT_EQ(*lzss::Decompress(StreamBuilder().dynRef(1, 4).dynRef(1, 4).done(), dict), (Bytes{0xFE, 'a'}));
  EXPECT_EQ(*lzss::Decompress(StreamBuilder().dynRef(2, 2).done(), dict), (Bytes{0xFE, 0xFF}));
}

// Literal runs of every length up to 20 between copies at distances 1 to 24
// and lengths 1 to 256 from the output, and from every part of the
// dictionary (its last bytes included), decode to what copying byte by byte
// gives: the decoder's word copies and literal batches change no byte.
TEST(LzssDecompress, WordCopiesMatchByteCopies) {
  Bytes dict(300);
  for (size_t k = 0; k < dict.size(); ++k) dict[k] = static_cast<uint8_t>(k * 7 % 251);
  const Bytes aug = lzss::AugmentDict(dict);
  uint64_t x = 0x9E3779B97F4A7C15ULL;
  const auto next = [&](uint64_t n) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    return x % n;
  };
  StreamBuilder sb;
  Bytes want;
  for (int step = 0; step < 3000; ++step) {
    const size_t run = next(21);
    for (size_t k = 0; k < run; ++k) {
      const auto b = static_cast<uint8_t>(next(0xFE));
      sb.literal(b);
      want.push_back(b);
    }
    const int length = 1 + static_cast<int>(step % 7 == 0 ? next(256) : next(24));
    if (step % 5 == 0) {
      // From the dictionary: offset o of the augmented form.
      const size_t o = step % 10 == 0 ? aug.size() - static_cast<size_t>(std::min<int>(length, 9)) - next(3)
                                      : next(aug.size() - static_cast<size_t>(length) + 1);
      const int len = static_cast<int>(std::min(static_cast<size_t>(length), aug.size() - o));
      sb.dynRef(len, static_cast<int>(aug.size() - o + want.size()));
      want.insert(want.end(), aug.begin() + static_cast<std::ptrdiff_t>(o),
                  aug.begin() + static_cast<std::ptrdiff_t>(o) + len);
    } else if (!want.empty()) {
      const int dist = 1 + static_cast<int>(next(std::min<size_t>(24, want.size())));
      step % 2 == 0 ? sb.shortRef(length, dist) : sb.dynRef(length, dist);
      for (int k = 0; k < length; ++k) want.push_back(want[want.size() - static_cast<size_t>(dist)]);
    }
  }
  auto r = lzss::Decompress(sb.done(), dict);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(*r, want);
}

// Literal runs long enough for the decoder's eight-at-a-time path, starting
// at every bit offset (after short and dynamic references of 30 and 37
// bits), ending at a delimiter, at the stream's end (with set padding bits)
// or just before a reference cut short; and runs between long copies that
// make the output outgrow its first allocation.
TEST(LzssDecompress, LongLiteralRunsAtEveryBitOffset) {
  const Bytes dict = str("hello world");
  for (int shorts = 0; shorts < 4; ++shorts) {
    for (int dyns = 0; dyns < 8; ++dyns) {
      for (size_t run : {7u, 8u, 9u, 15u, 16u, 17u, 23u, 24u, 25u, 64u, 65u, 200u}) {
        for (int end = 0; end < 3; ++end) {
          SCOPED_TRACE(testing::Message() << shorts << " " << dyns << " " << run << " " << end);
          StreamBuilder sb;
          Bytes want = str("z");
          sb.literal('z');
          for (int k = 0; k < shorts; ++k) sb.shortRef(2, 1), want.insert(want.end(), 2, 'z');
          for (int k = 0; k < dyns; ++k) sb.dynRef(1, 1), want.push_back('z');
          for (size_t k = 0; k < run; ++k) {
            const auto b = static_cast<uint8_t>((k * 37 + run) % 0xFE);
            sb.literal(b);
            want.push_back(b);
          }
          if (end == 0) {
            sb.shortRef(3, 2);
            for (int k = 0; k < 3; ++k) want.push_back(want[want.size() - 2]);
            sb.literal('e');
            want.push_back('e');
          }
          const unsigned pad = (8 - (8 + 30 * shorts + 37 * dyns) % 8) % 8;  // the last byte's free bits
          if (end == 1 && pad > 0) sb.bits((1u << pad) - 1, pad);
          if (end == 2) sb.bits(0xFE, 8).bits(0, 8);  // a short reference cut after its length
          auto r = lzss::Decompress(sb.done(), dict);
          if (end == 2) {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().text(), "EOF");
          } else {
            ASSERT_TRUE(r.ok()) << r.error().text();
            EXPECT_EQ(*r, want);
          }
        }
      }
    }
  }
  StreamBuilder sb;
  Bytes want;
  for (int step = 0; step < 400; ++step) {
    for (int k = 0; k < 8 + step % 70; ++k) {
      const auto b = static_cast<uint8_t>((step * 31 + k * 7) % 0xFE);
      sb.literal(b);
      want.push_back(b);
    }
    for (int k = 0; k < 1 + step % 9; ++k) {
      const int dist = 1 + step % 13;
      sb.shortRef(256, dist);
      for (int m = 0; m < 256; ++m) want.push_back(want[want.size() - static_cast<size_t>(dist)]);
    }
  }
  const Bytes stream = sb.done();
  ASSERT_GT(want.size(), 2 * 7 * stream.size());  // the output regrows at least twice
  auto r = lzss::Decompress(stream, dict);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(*r, want);
}

// The decoder read symbol by symbol, as the stream is defined: a checked
// 8-bit read per symbol, the reference's fields through backref::readFrom,
// copies byte by byte. Output or error text.
struct Decoded {
  bool ok = false;
  Bytes out;
  std::string err;
};

Decoded decodeSymbolBySymbol(const Bytes& stream, const Bytes& dictIn) {
  const Bytes dict = lzss::AugmentDict(dictIn);
  common::BitReader r(common::ByteView(stream).subspan(3));
  Decoded d;
  uint8_t s = 0;
  while (r.readByte(s)) {
    if (s != lzss::kShortDelimiter && s != lzss::kDynamicDelimiter) {
      d.out.push_back(s);
      continue;
    }
    lzss::backref b;
    b.bType = s == lzss::kShortDelimiter ? lzss::NewShortBackrefType()
                                         : lzss::NewDynamicBackrefType(static_cast<int>(dict.size()));
    if (auto e = b.readFrom(r)) return {false, {}, e.text()};
    const auto dist = static_cast<size_t>(b.address), n = d.out.size();
    if (dist <= n) {
      for (int k = 0; k < b.length; ++k) d.out.push_back(d.out[d.out.size() - dist]);
    } else if (s == lzss::kShortDelimiter) {
      return {false,
              {},
              "invalid short backref " + lzss::formatPlusV(b) + " - output buffer is only " + std::to_string(n) +
                  " bytes long"};
    } else {
      const int64_t start = static_cast<int64_t>(dict.size() + n) - static_cast<int64_t>(dist);
      if (start < 0 || start + b.length > static_cast<int64_t>(dict.size())) {
        return {false,
                {},
                "invalid dynamic backref " + lzss::formatPlusV(b) + " - dict is only " + std::to_string(dict.size()) +
                    " bytes long; dictStart = " + std::to_string(start)};
      }
      d.out.insert(d.out.end(), dict.begin() + start, dict.begin() + start + b.length);
    }
  }
  d.ok = true;
  return d;
}

// Streams of every body length up to 120 bytes, so that each symbol kind
// meets the end of the data at every bit offset: symbols drawn with mostly
// valid references (some reaching too far), then a tail of random bits; and
// bodies of random bytes rich in delimiters. Decoded, they give the same
// output or the same error text as the symbol-by-symbol reading.
TEST(LzssDecompress, SameAsSymbolBySymbol) {
  uint64_t x = 0x2545F4914F6CDD1DULL;
  const auto next = [&](uint64_t n) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    return x % n;
  };
  const std::vector<Bytes> dicts = {str("hello world"), Bytes(40, 0xFF), {}};
  int failures = 0;
  for (int round = 0; round < 6000; ++round) {
    const Bytes& dict = dicts[static_cast<size_t>(round) % dicts.size()];
    const size_t bodyLen = static_cast<size_t>(round / 3) % 121;
    StreamBuilder sb;
    Bytes stream;
    if (round % 3 == 2) {
      stream = {0x00, 0x01, 0x00};
      for (size_t k = 0; k < bodyLen; ++k)
        stream.push_back(static_cast<uint8_t>(next(3) == 0 ? 0xFE + next(2) : next(256)));
    } else {
      size_t bits = 0, out = 0;
      while (bits + 37 <= bodyLen * 8) {
        const uint64_t kind = next(10);
        if (kind < 6 || out == 0) {
          sb.literal(static_cast<uint8_t>(next(0xFE)));
          bits += 8, ++out;
        } else {
          const int length = 1 + static_cast<int>(next(kind == 9 ? 256 : 20));
          const uint64_t reach = out + (kind == 8 ? 13 : 0) + (next(50) == 0 ? 3 : 0);
          const int dist = 1 + static_cast<int>(next(reach));
          kind == 8 ? sb.dynRef(length, dist) : sb.shortRef(length, dist);
          bits += kind == 8 ? 37 : 30;
          out += static_cast<size_t>(length);
        }
      }
      for (; bits < bodyLen * 8; ++bits) sb.bits(next(2), 1);
      stream = sb.done();
    }
    const Decoded want = decodeSymbolBySymbol(stream, dict);
    auto got = lzss::Decompress(stream, dict);
    ASSERT_EQ(got.ok(), want.ok) << "round " << round << (want.ok ? "" : ": " + want.err);
    if (want.ok) {
      ASSERT_EQ(*got, want.out) << "round " << round;
    } else {
      ASSERT_EQ(got.error().text(), want.err) << "round " << round;
      ++failures;
    }
  }
  EXPECT_GT(failures, 500);  // the error paths were reached, not only the valid ones
}

}  // namespace
