// SPDX-License-Identifier: Apache-2.0
#include "suffixarray/suffixarray.hpp"

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixtures.hpp"

namespace {

using common::ByteView;
using suffixarray::Match;

ByteView view(const std::string& s) { return common::asBytes(s); }

// Sorts suffixes by direct comparison: the reference order.
std::vector<int32_t> naiveSa(ByteView d) {
  std::vector<int32_t> sa(d.size());
  std::iota(sa.begin(), sa.end(), 0);
  std::sort(sa.begin(), sa.end(), [&](int32_t a, int32_t b) {
    return std::lexicographical_compare(d.begin() + a, d.end(), d.begin() + b, d.end());
  });
  return sa;
}

// The meaning of LookupLongest, by brute force: the longest length, then the
// qualifying position whose suffix sorts first.
Match naiveLookup(ByteView d, ByteView s, int minEnd, int maxEnd, int rangeStart, int rangeEnd) {
  const std::vector<int32_t> sa = naiveSa(d);
  for (int len = maxEnd; len >= minEnd; --len) {
    for (int32_t p : sa) {
      if (p < rangeStart || p >= rangeEnd || d.size() - static_cast<size_t>(p) < static_cast<size_t>(len)) continue;
      if (std::equal(s.begin(), s.begin() + len, d.begin() + p)) return {p, len};
    }
  }
  return {};
}

common::Bytes randomText(std::mt19937& rng, size_t n, int alphabet) {
  common::Bytes b(n);
  std::uniform_int_distribution<int> dist(0, alphabet - 1);
  for (auto& x : b) x = static_cast<uint8_t>(dist(rng));
  return b;
}

TEST(SuffixArray, AbabAndSmallTexts) {
  const std::string abab = "abab";
  std::vector<int32_t> store(8, 7);
  const auto idx = suffixarray::New(view(abab), store);
  EXPECT_EQ(std::vector<int32_t>(idx.sa().begin(), idx.sa().end()), (std::vector<int32_t>{2, 0, 3, 1}));

  std::vector<int32_t> one(1);
  EXPECT_EQ(suffixarray::New(view("z"), one).sa()[0], 0);

  const auto empty = suffixarray::New({}, std::span<int32_t>{});
  EXPECT_EQ(empty.LookupLongest(view("a"), 1, 1, 0, 10), Match{});
}

// Both constructions must give the one suffix array of a text, on texts that
// stress the recursion (few symbols, long repeats) and on real block data.
TEST(SuffixArray, ConstructionsAgreeWithReference) {
  std::mt19937 rng(7);
  std::vector<common::Bytes> texts;
  for (int alphabet : {1, 2, 3, 4, 256}) {
    for (size_t n : {2u, 3u, 5u, 17u, 64u, 1000u, 5000u}) texts.push_back(randomText(rng, n, alphabet));
  }
  std::string fib = "a", prev = "b";
  while (fib.size() < 3000) {
    std::string next = fib + prev;
    prev = fib;
    fib = next;
  }
  texts.emplace_back(fib.begin(), fib.end());
  common::Bytes periodic;
  for (int i = 0; i < 2000; ++i) periodic.push_back(static_cast<uint8_t>("abcab"[i % 5]));
  texts.push_back(periodic);
  common::Bytes block = testsupport::readFixture("mainnet/14764013.rlp");
  texts.push_back(block);

  for (const auto& t : texts) {
    const auto want = naiveSa(t);
    std::vector<int32_t> a(t.size()), b(t.size());
    suffixarray::buildDivsufsort(t, a);
    suffixarray::buildSais(t, b);
    ASSERT_EQ(a, want) << "divsufsort, n=" << t.size();
    ASSERT_EQ(b, want) << "sais, n=" << t.size();
  }
}

struct LookupCase {
  std::string text, s;
  int minEnd, maxEnd, rangeStart, rangeEnd;
  Match want;
};

TEST(SuffixArray, LookupLongestAnswers) {
  const std::vector<LookupCase> cases = {
      {"abcabcabd", "abcabd", 3, 6, 0, 6, {3, 6}},    // longer match wins over an earlier start
      {"xaazxaayxaaz", "xaa", 3, 3, 0, 12, {4, 3}},   // tie: the first suffix in sorted order
      {"xaazxaayxaaz", "xaaz", 3, 4, 0, 12, {8, 4}},  // xaaz sorts before xaazxaayxaaz
      {"abcabcabd", "abc", 3, 3, 1, 3, {-1, -1}},     // every occurrence outside the range
      {"abcabcabd", "abd", 3, 3, 0, 6, {-1, -1}},     // occurrence at 6 starts at rangeEnd
      {"abcabcabd", "abcabc", 3, 6, 0, 1, {0, 6}},    // match may run past rangeEnd
      {"aaaa", "aaaaa", 1, 5, 0, 4, {0, 4}},          // limited by the end of the text
      {"aaaa", "aaaa", 2, 4, 1, 4, {1, 3}},
      {"abc", "zz", 1, 2, 0, 3, {-1, -1}},
      {"abc", "ab", 2, 2, 0, 3, {0, 2}},  // maxEnd = minEnd
  };
  for (const auto& c : cases) {
    std::vector<int32_t> store(c.text.size());
    const auto idx = suffixarray::New(view(c.text), store);
    EXPECT_EQ(idx.LookupLongest(view(c.s), c.minEnd, c.maxEnd, c.rangeStart, c.rangeEnd), c.want)
        << c.text << " / " << c.s;
    EXPECT_EQ(naiveLookup(view(c.text), view(c.s), c.minEnd, c.maxEnd, c.rangeStart, c.rangeEnd), c.want);
  }
}

// The window-accelerated query must answer exactly as the plain walk, for
// windows that move forward, jump, shrink and move back.
TEST(SuffixArray, WindowAnswersEqualPlainWalk) {
  std::mt19937 rng(11);
  std::vector<common::Bytes> texts = {randomText(rng, 3000, 2), randomText(rng, 3000, 4), common::Bytes(2000, 0x41)};
  common::Bytes block = testsupport::readFixture("mainnet/15537394.rlp");
  texts.push_back(block);
  for (const auto& t : texts) {
    const int n = static_cast<int>(t.size());
    std::vector<int32_t> store(t.size()), rank(t.size());
    const auto idx = suffixarray::New(t, store);
    suffixarray::computeRank(idx, rank);
    suffixarray::Window w;
    w.attach(idx, rank);
    std::uniform_int_distribution<int> pos(0, n - 1), width(0, 300), step(0, 40);
    int start = 0, end = 0;
    for (int q = 0; q < 600; ++q) {
      const int at = pos(rng);
      switch (q % 5) {
        case 4:
          start = std::max(0, at - 10 * width(rng));
          end = at;
          break;  // as the compressor uses it
        case 0:
          start += step(rng);
          end = start + width(rng);
          break;
        case 1:
          start = pos(rng);
          end = start + width(rng) * 4;
          break;
        case 2: start = std::max(0, start - step(rng)); break;
        default: end = std::max(start, end - step(rng)); break;
      }
      start = std::min(start, n);
      end = std::clamp(end, start, n);
      w.moveTo(start, end);
      const int maxEnd = std::min(n - at, 1 + width(rng));
      const int minEnd = std::min(maxEnd, 1 + step(rng) % 5);
      const ByteView s = ByteView(t).subspan(static_cast<size_t>(at), static_cast<size_t>(maxEnd));
      const Match plain = idx.LookupLongest(s, minEnd, maxEnd, start, end);
      ASSERT_EQ(idx.LookupLongest(s, minEnd, maxEnd, w), plain)
          << "n=" << n << " q=" << q << " at=" << at << " window [" << start << "," << end << ")";
      ASSERT_EQ(idx.LookupLongestAt(at, minEnd, maxEnd, w), plain)
          << "n=" << n << " q=" << q << " at=" << at << " window [" << start << "," << end << ")";
    }
  }
}

TEST(SuffixArray, RandomLookupsMatchBruteForce) {
  std::mt19937 rng(3);
  const common::Bytes t = randomText(rng, 400, 3);
  std::vector<int32_t> store(t.size());
  const auto idx = suffixarray::New(t, store);
  std::uniform_int_distribution<int> pos(0, 399);
  for (int q = 0; q < 300; ++q) {
    const int at = pos(rng), a = pos(rng), b = pos(rng);
    const int maxEnd = std::min(400 - at, 12);
    const int minEnd = 1 + q % maxEnd;
    const ByteView s = ByteView(t).subspan(static_cast<size_t>(at), static_cast<size_t>(maxEnd));
    ASSERT_EQ(idx.LookupLongest(s, minEnd, maxEnd, std::min(a, b), std::max(a, b)),
              naiveLookup(t, s, minEnd, maxEnd, std::min(a, b), std::max(a, b)));
  }
}

}  // namespace

namespace {

// The two-byte bucket table only narrows searches: whole-range answers stay
// those of the brute force, including one-byte patterns and prefixes that
// occur nowhere.
TEST(SuffixArray, BucketsKeepAnswers) {
  std::mt19937 rng(13);
  const common::Bytes t = randomText(rng, 600, 3);
  std::vector<int32_t> store(t.size()), buckets(suffixarray::kBucketEntries);
  auto idx = suffixarray::New(t, store);
  suffixarray::ComputeBuckets(idx, buckets);
  idx.useBuckets(buckets);
  const int n = static_cast<int>(t.size());
  common::Bytes probe(8);
  for (int q = 0; q < 300; ++q) {
    for (auto& b : probe) b = static_cast<uint8_t>(rng() % 4);  // symbol 3 never occurs
    const int maxEnd = 1 + q % 8;
    const int minEnd = 1 + q % maxEnd;
    const ByteView s = ByteView(probe).first(static_cast<size_t>(maxEnd));
    ASSERT_EQ(idx.LookupLongest(s, minEnd, maxEnd, 0, n), naiveLookup(t, s, minEnd, maxEnd, 0, n)) << q;
  }
}

}  // namespace

namespace {

// Each bucket entry is the first slot whose suffix is >= its two bytes, the
// one-byte suffix sorting just before its byte followed by 0, on texts with
// every byte value, runs, one byte and none.
TEST(SuffixArray, BucketsAreLowerBounds) {
  std::mt19937 rng(5);
  common::Bytes all(512);
  for (size_t k = 0; k < all.size(); ++k) all[k] = static_cast<uint8_t>(rng());
  const common::Bytes texts[] = {
      all, randomText(rng, 300, 2), common::Bytes(40, 0), common::Bytes(40, 0xFF), common::Bytes{7}, common::Bytes{}};
  for (const auto& t : texts) {
    std::vector<int32_t> store(t.size()), buckets(suffixarray::kBucketEntries);
    const auto idx = suffixarray::New(t, store);
    suffixarray::ComputeBuckets(idx, buckets);
    const std::vector<int32_t> sa = naiveSa(t);
    for (size_t key = 0; key + 1 < suffixarray::kBucketEntries; ++key) {
      const uint8_t two[2] = {static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key)};
      const auto it = std::partition_point(sa.begin(), sa.end(), [&](int32_t p) {
        return std::lexicographical_compare(t.begin() + p, t.end(), two, two + 2);
      });
      ASSERT_EQ(buckets[key], it - sa.begin()) << t.size() << " " << key;
    }
    ASSERT_EQ(buckets.back(), static_cast<int32_t>(t.size()));
  }
}

}  // namespace
