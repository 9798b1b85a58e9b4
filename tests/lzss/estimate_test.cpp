// SPDX-License-Identifier: Apache-2.0
// The replayed size estimate against the compression pass it stands for.
//
// CompressedSize256k prices pieces by replaying the parse over match lengths
// (hash chains, else suffix automata); PlainCompressedSize256k runs the
// compression pass. Both must give the same int for every piece and
// dictionary, and the automata's lengths must equal a direct search's. The
// pieces include periodic ones, on which the chains give up.
#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lzss/automaton.hpp"
#include "lzss/chains.hpp"
#include "lzss/compressor.hpp"
#include "lzss/parse_rules.hpp"
#include "lzss/size_estimate.hpp"
#include "make_compressor.hpp"
#include "support/fixtures.hpp"

namespace {

using common::Bytes;
using common::ByteView;

using lzsstest::make;

const Bytes& mainnetText() { return testsupport::mainnetRlpConcat(); }

// Pieces of every shape the parse treats apart: empty and single bytes,
// reserved bytes alone and in runs around the run threshold (160) and the
// longest match (256), periodic text, repeats beyond 256, random bytes,
// mainnet block bytes of many lengths and offsets, and lengths around the
// replay's limit.
std::vector<Bytes> pieces() {
  std::vector<Bytes> out = {{}, {0x00}, {0xFE}, {0xFF}, {0xFE, 0xFF}, {0xFF, 0xFE, 0xFF, 0xFE}};
  for (const int b : {0x00, 0x41, 0xFE, 0xFF}) {
    for (const size_t n : {4, 5, 159, 160, 161, 255, 256, 257, 300, 600}) {
      out.emplace_back(n, static_cast<uint8_t>(b));
      Bytes framed = {0x12, 0x34};
      framed.insert(framed.end(), n, static_cast<uint8_t>(b));
      framed.insert(framed.end(), {0x12, 0x34, 0x56});
      out.push_back(framed);
    }
  }
  std::mt19937 rng(7);
  for (const size_t period : {1, 2, 3, 7, 32, 255, 257}) {
    Bytes p(2000);
    for (size_t k = 0; k < p.size(); ++k) p[k] = static_cast<uint8_t>((k % period) * 37 + 0xF0);
    out.push_back(p);
  }
  for (const size_t n : {10, 100, 1000, 5000}) {
    Bytes r(n);
    for (auto& b : r) b = static_cast<uint8_t>(rng());
    out.push_back(r);
    // Few byte values, reserved ones among them: many short matches.
    Bytes few(n);
    for (auto& b : few) b = static_cast<uint8_t>(0xFC + rng() % 4);
    out.push_back(few);
    // A random block repeated with small edits.
    Bytes rep;
    for (int k = 0; k < 4; ++k) {
      rep.insert(rep.end(), r.begin(), r.end());
      rep[rep.size() - 1 - rng() % n] ^= 0x5A;
    }
    out.push_back(rep);
  }
  const Bytes& text = mainnetText();
  for (int k = 0; k < 100; ++k) {
    const size_t n = k < 70 ? rng() % 2000 : rng() % 16384;
    const size_t at = rng() % (text.size() - n);
    out.emplace_back(text.begin() + static_cast<std::ptrdiff_t>(at),
                     text.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  for (const size_t n : {lzss::kReplayMaxInput - 1, lzss::kReplayMaxInput, lzss::kReplayMaxInput + 1}) {
    out.emplace_back(text.begin() + 12345, text.begin() + 12345 + static_cast<std::ptrdiff_t>(n));
  }
  // Beyond the short window (16384 back): random bytes with pieces repeated
  // from near and from far, so that some matches are only in the dynamic
  // window; and long block pieces up to the 256 KiB limit.
  for (const size_t n : {20000, 40000, 70000}) {
    Bytes r(n);
    for (auto& b : r) b = static_cast<uint8_t>(rng());
    for (int k = 0; k < 60; ++k) {
      const size_t len = 4 + rng() % 300, to = rng() % (n - len);
      const size_t from = k % 2 == 0 ? rng() % (to + 1) : (to > 17000 ? to - 16384 - rng() % 600 : 0);
      std::copy_n(r.begin() + static_cast<std::ptrdiff_t>(from), len, r.begin() + static_cast<std::ptrdiff_t>(to));
    }
    for (size_t k = 0; k < n; k += 997) r[k] = static_cast<uint8_t>(0xFE + k % 2);
    out.push_back(r);
  }
  Bytes longRun(20000, 0);
  longRun.insert(longRun.end(), {1, 2, 0, 0, 0, 0, 0, 3});
  out.push_back(longRun);
  return out;
}

// Block-sized pieces, up to the 256 KiB limit (priced against one dictionary:
// the compression pass over them takes a while).
std::vector<Bytes> longPieces() {
  const Bytes& text = mainnetText();
  std::vector<Bytes> out;
  for (const size_t n : {30000, 100000, 262144}) {
    out.emplace_back(text.begin() + 777, text.begin() + 777 + static_cast<std::ptrdiff_t>(n));
  }
  return out;
}

std::vector<Bytes> dictionaries() {
  const Bytes& text = mainnetText();
  Bytes withReserved = {'a', 0xFF, 'b', 0xFE, 'c', 0xFF};
  return {
      {},
      {'x'},
      withReserved,
      testsupport::readFixture("dict/dict.bin"),
      Bytes(text.begin() + 5000, text.begin() + 5000 + 4096),
      // Over the size whose automaton the compressor keeps: the plain pass.
      Bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(lzss::kReplayMaxDict) + 1000),
  };
}

TEST(LzssEstimate, ReplayEqualsCompressionPass) {
  const std::vector<Bytes> in = pieces();
  for (const Bytes& dict : dictionaries()) {
    auto c = make(dict);
    // Without an automaton (the longest dictionary) both answers come from
    // the same pass: a sample suffices.
    const size_t step = dict.size() > lzss::kReplayMaxDict ? 10 : 1;
    for (size_t k = 0; k < in.size(); k += step) {
      const auto fast = c->CompressedSize256k(in[k], lzss::Compressor::Repeats::Few);
      const auto plain = c->PlainCompressedSize256k(in[k]);
      ASSERT_TRUE(fast.ok() && plain.ok());
      ASSERT_EQ(*fast, *plain) << "dictionary of " << dict.size() << " bytes, piece " << k << " of " << in[k].size()
                               << " bytes";
    }
  }
  auto c = make(testsupport::readFixture("dict/dict.bin"));
  for (const Bytes& piece : longPieces()) {
    EXPECT_EQ(*c->CompressedSize256k(piece, lzss::Compressor::Repeats::Few), *c->PlainCompressedSize256k(piece))
        << piece.size() << " bytes";
  }
}

// The estimate of a piece is the length of a fresh stream of it: spot checks
// of the replay against a real Write.
TEST(LzssEstimate, ReplayEqualsStreamLength) {
  const Bytes dict = testsupport::readFixture("dict/dict.bin");
  auto c = make(dict);
  const std::vector<Bytes> in = pieces();
  for (size_t k = 0; k < in.size(); k += 11) {
    auto fresh = make(dict);
    ASSERT_TRUE(fresh->Write(in[k]).ok());
    EXPECT_EQ(*c->CompressedSize256k(in[k]), fresh->Len()) << "piece " << k;
  }
}

// The hash chains' lengths against a direct search, over and inside a
// window, on calldata-shaped pieces (32-byte words of zero runs, addresses,
// small numbers, reserved bytes) where most positions meet many earlier runs,
// and on short runs of a few values, around the 4 bytes that make a run.
TEST(LzssEstimate, MatchLengthsByChains) {
  const Bytes& text = mainnetText();
  std::mt19937 rng(11);
  auto common = [](const Bytes& d, size_t p, size_t i, size_t cap) {
    size_t l = 0;
    while (l < cap && d[p + l] == d[i + l]) ++l;
    return l;
  };
  lzss::ChainMatcher chains;
  for (int round = 0; round < 30; ++round) {
    Bytes d;
    if (round % 5 == 1) {
      // Runs of 1 to 7 bytes of a few values, reserved ones among them.
      const uint8_t values[] = {0x00, 0x01, 0xFE, 0xFF};
      while (d.size() < 1500) d.insert(d.end(), 1 + rng() % 7, values[rng() % 4]);
    } else if (round % 3 == 2) {
      const size_t n = 1 + rng() % 3000, at = rng() % (text.size() - n);
      d.assign(text.begin() + static_cast<std::ptrdiff_t>(at), text.begin() + static_cast<std::ptrdiff_t>(at + n));
    } else {
      const Bytes address = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                             0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10};
      for (int w = 1 + static_cast<int>(rng() % 90); w > 0; --w) {
        const auto kind = rng() % 5;
        const size_t zeros = kind == 0 ? 32 : kind == 1 ? 12 : 28 + rng() % 4;
        d.insert(d.end(), zeros, kind == 4 ? 0xFF : 0x00);
        if (kind == 1) d.insert(d.end(), address.begin(), address.end());
        while (d.size() % 32 != 0) d.push_back(static_cast<uint8_t>(rng() % 4 == 0 ? 0xFE : rng()));
      }
    }
    const int n = static_cast<int>(d.size());
    // The direct search once per position, for all windows.
    constexpr int kWindows[] = {lzss::kShortWindow, 40, 500};
    std::vector<std::array<int, 4>> want(d.size());
    for (int i = 0; i < n; ++i) {
      const size_t cap = static_cast<size_t>(std::min(256, n - i));
      std::array<size_t, 4> best{};
      for (int p = 0; p < i; ++p) {
        const size_t l = common(d, static_cast<size_t>(p), static_cast<size_t>(i), cap);
        best[0] = std::max(best[0], l);
        for (size_t w = 0; w < 3; ++w) {
          if (p >= i - kWindows[w]) best[w + 1] = std::max(best[w + 1], l);
        }
      }
      // Matches under 4 bytes are kept only for the two reserved bytes.
      for (size_t k = 0; k < 4; ++k) {
        if (d[static_cast<size_t>(i)] < 0xFE && best[k] < 4) best[k] = 0;
        want[static_cast<size_t>(i)][k] = static_cast<int>(best[k]);
      }
    }
    for (size_t w = 0; w < 3; ++w) {
      chains.Reset(d, {1 << 30, 1 << 30});
      for (int i = 0; i < n; ++i) {
        int full = -1, windowed = -1;
        ASSERT_TRUE(chains.Lengths(i, std::min(256, n - i), i - kWindows[w], full, windowed));
        // Under 4 bytes only the reserved bytes' lengths count (a run may
        // give the others' too).
        if (d[static_cast<size_t>(i)] < 0xFE) {
          if (full < 4) full = 0;
          if (windowed < 4) windowed = 0;
        }
        ASSERT_EQ(full, want[static_cast<size_t>(i)][0])
            << "round " << round << " window " << kWindows[w] << " at " << i;
        ASSERT_EQ(windowed, want[static_cast<size_t>(i)][w + 1])
            << "round " << round << " window " << kWindows[w] << " at " << i;
      }
    }
  }
}

// One automaton per dictionary's bytes, shared by compressors on them, from
// any thread; the last two dictionaries asked for stay built.
TEST(LzssEstimate, SharedDictionaryAutomaton) {
  const Bytes& text = mainnetText();
  const Bytes a(text.begin(), text.begin() + 3000), b(text.begin() + 1, text.begin() + 3001);
  const Bytes c(text.begin() + 2, text.begin() + 3002), d(text.begin() + 3, text.begin() + 3003);
  std::vector<std::shared_ptr<const lzss::DictMatcher>> got(8);
  std::vector<std::thread> threads;
  for (size_t k = 0; k < got.size(); ++k) threads.emplace_back([&, k] { got[k] = lzss::SharedDictMatcher(a); });
  for (auto& t : threads) t.join();
  for (const auto& m : got) EXPECT_EQ(m, got[0]);
  EXPECT_NE(lzss::SharedDictMatcher(b), got[0]);
  const std::weak_ptr<const lzss::DictMatcher> first = got[0];
  got.clear();
  // Held by no one, but among the last two asked for (a, b): still built.
  EXPECT_FALSE(first.expired());
  EXPECT_EQ(lzss::SharedDictMatcher(a), first.lock());
  // Two other dictionaries later, and a new copy of the bytes gives the same
  // lengths.
  (void)lzss::SharedDictMatcher(c);
  (void)lzss::SharedDictMatcher(d);
  const auto again = lzss::SharedDictMatcher(a);
  EXPECT_EQ(again->LongestPrefix(text.data() + 100, 256), 256);
  EXPECT_EQ(lzss::SharedDictMatcher(a), again);
}

// The automata's lengths against a direct search.
TEST(LzssEstimate, MatchLengthsByAutomaton) {
  const Bytes& text = mainnetText();
  std::mt19937 rng(3);
  const Bytes dict(text.begin() + 777, text.begin() + 777 + 3000);
  const lzss::DictMatcher matcher(dict);
  lzss::SuffixAutomaton automaton;
  auto common = [](const uint8_t* a, const uint8_t* b, size_t n) {
    size_t l = 0;
    while (l < n && a[l] == b[l]) ++l;
    return l;
  };
  for (int round = 0; round < 40; ++round) {
    const size_t n = 1 + rng() % 700;
    Bytes d;
    if (round % 4 == 0) {
      for (size_t k = 0; k < n; ++k) d.push_back(static_cast<uint8_t>(rng() % 3));
    } else {
      const size_t at = rng() % (text.size() - n);
      d.assign(text.begin() + static_cast<std::ptrdiff_t>(at), text.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    std::vector<uint16_t> prev(n);
    std::vector<int32_t> ends(n + 1);
    lzss::PreviousLengths(d, 256, automaton, prev, ends);
    for (size_t i = 0; i < n; ++i) {
      const size_t cap = std::min<size_t>(256, n - i);
      size_t wantPrev = 0, wantDict = 0;
      for (size_t p = 0; p < i; ++p) wantPrev = std::max(wantPrev, common(&d[p], &d[i], std::min(cap, n - p)));
      for (size_t p = 0; p < dict.size(); ++p) {
        wantDict = std::max(wantDict, common(&dict[p], &d[i], std::min(cap, dict.size() - p)));
      }
      ASSERT_EQ(prev[i], wantPrev) << "round " << round << " at " << i;
      ASSERT_EQ(matcher.LongestPrefix(&d[i], static_cast<int>(cap)), static_cast<int>(wantDict))
          << "round " << round << " at " << i;
    }
  }
}

}  // namespace
