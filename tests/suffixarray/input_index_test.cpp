// SPDX-License-Identifier: Apache-2.0
// The incrementally kept input index against a rebuild after every update:
// random text, long runs, periodic text and repeated pieces, with Reverts in
// between, for each fallback rule (by tail length, always, never).
#include "suffixarray/input_index.hpp"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

using suffixarray::InputIndex;

enum class Shape { Random, Runs, Periodic, RepeatedPieces };

// The next piece of a text of the given shape.
common::Bytes piece(Shape shape, std::mt19937& rng, const common::Bytes& sofar) {
  const size_t len = 1 + rng() % 700;
  common::Bytes out(len);
  switch (shape) {
    case Shape::Random:
      for (auto& b : out) b = static_cast<uint8_t>(rng() % 4);
      break;
    case Shape::Runs:
      for (size_t i = 0; i < len;) {
        const size_t run = 1 + rng() % 300;
        const auto b = static_cast<uint8_t>(rng() % 3);
        for (size_t k = 0; k < run && i < len; ++k) out[i++] = b;
      }
      break;
    case Shape::Periodic:
      for (size_t i = 0; i < len; ++i) out[i] = static_cast<uint8_t>("abcab"[(sofar.size() + i) % 5]);
      if (rng() % 8 == 0) out.back() = 'z';
      break;
    case Shape::RepeatedPieces:
      if (sofar.size() > len && rng() % 2) {
        const size_t from = rng() % (sofar.size() - len);
        std::copy_n(sofar.begin() + static_cast<std::ptrdiff_t>(from), len, out.begin());
        if (rng() % 2) out[rng() % len] ^= 1;
      } else {
        for (auto& b : out) b = static_cast<uint8_t>(rng());
      }
      break;
  }
  return out;
}

// ell by brute force: the longest proper suffix that occurs elsewhere.
int naiveEll(const common::Bytes& t) {
  const size_t n = t.size();
  for (size_t k = n == 0 ? 0 : n - 1; k > 0; --k) {
    for (size_t p = 0; p + k <= n; ++p) {
      if (p != n - k && std::memcmp(t.data() + p, t.data() + n - k, k) == 0) return static_cast<int>(k);
    }
  }
  return 0;
}

void expectExact(InputIndex& idx, const common::Bytes& text, bool checkEll, const char* what) {
  ASSERT_EQ(idx.size(), text.size()) << what;
  std::vector<int32_t> ref(text.size());
  suffixarray::buildDivsufsort(text, ref);
  const auto sa = idx.index().sa();
  ASSERT_TRUE(std::equal(sa.begin(), sa.end(), ref.begin(), ref.end())) << what << " at " << text.size();
  const auto rank = idx.rank();
  for (size_t k = 0; k < ref.size(); ++k) ASSERT_EQ(rank[static_cast<size_t>(ref[k])], static_cast<int32_t>(k));
  if (checkEll) {
    ASSERT_EQ(idx.repeatedTail(), naiveEll(text)) << what << " at " << text.size();
  }
  // Windows: a slot is in a window exactly when its position is.
  const int n = static_cast<int>(text.size());
  const int start = n / 2, shortSpan = 1 + n / 5;
  idx.attachWindows(start, shortSpan, 1 << 21);
  for (int k = 0; k < n; ++k) {
    const int pos = ref[static_cast<size_t>(k)];
    ASSERT_EQ(idx.shortWindow().firstSlot(k, k + 1) == k, pos >= start - shortSpan && pos < start);
    ASSERT_EQ(idx.dynamicWindow().firstSlot(k, k + 1) == k, pos < start);
  }
}

class InputIndexTest : public ::testing::TestWithParam<std::tuple<Shape, InputIndex::Fallback>> {};

TEST_P(InputIndexTest, MatchesRebuildAfterEveryUpdate) {
  const auto [shape, fallback] = GetParam();
  std::mt19937 rng(static_cast<unsigned>(shape) * 31 + static_cast<unsigned>(fallback));
  InputIndex idx;
  idx.setFallback(fallback);
  common::Bytes text;
  bool incremental = false, rebuilt = false;
  for (int step = 0; step < 60; ++step) {
    const size_t before = text.size();
    const common::Bytes p = piece(shape, rng, text);
    text.insert(text.end(), p.begin(), p.end());
    idx.Append(text);
    (idx.lastRebuilt() ? rebuilt : incremental) = true;
    expectExact(idx, text, text.size() < 2000, "append");
    if (rng() % 4 == 0) {
      ASSERT_TRUE(idx.Revert(text));
      text.resize(before);
      expectExact(idx, text, text.size() < 2000, "revert");
      ASSERT_FALSE(idx.Revert(text));
    }
  }
  if (fallback == InputIndex::Fallback::Never) {
    EXPECT_TRUE(incremental && !rebuilt);
  }
  if (fallback == InputIndex::Fallback::Always) {
    EXPECT_TRUE(rebuilt && !incremental);
  }
  idx.Clear();
  EXPECT_EQ(idx.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Shapes, InputIndexTest,
                         ::testing::Combine(::testing::Values(Shape::Random, Shape::Runs, Shape::Periodic,
                                                              Shape::RepeatedPieces),
                                            ::testing::Values(InputIndex::Fallback::Auto, InputIndex::Fallback::Always,
                                                              InputIndex::Fallback::Never)));

TEST(InputIndex, EmptyAppendsAndSingleBytes) {
  InputIndex idx;
  common::Bytes text;
  idx.Append(text);
  EXPECT_EQ(idx.size(), 0u);
  for (const uint8_t b : {uint8_t{7}, uint8_t{7}, uint8_t{3}, uint8_t{7}, uint8_t{9}}) {
    text.push_back(b);
    idx.Append(text);
    expectExact(idx, text, true, "byte");
    idx.Append(text);  // nothing new
    expectExact(idx, text, true, "empty");
  }
}

}  // namespace
