// SPDX-License-Identifier: Apache-2.0
// The incrementally kept input index against a rebuild after every update:
// random text, long runs, periodic text, repeated pieces, a cycle of
// repeated blocks, blocks that end in the same long piece and a cycle of
// near-copies, with Reverts in between, for each fallback rule (by tail
// length, always, never).
#include "suffixarray/input_index.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

using suffixarray::InputIndex;

enum class Shape { Random, Runs, Periodic, RepeatedPieces, RepeatedBlocks, SameTail, NearCopies };

// A fixed piece of len bytes over an alphabet of four, from seed.
common::Bytes fixedPiece(unsigned seed, size_t len) {
  std::mt19937 r(seed);
  common::Bytes out(len);
  for (auto& b : out) b = static_cast<uint8_t>(r() % 4);
  return out;
}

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
    case Shape::RepeatedBlocks: {
      // A cycle of blocks written again and again, now and then a block of
      // its own (a new run starts, after a head that holds copies of the
      // cycle). Every block has kBlock bytes, so the text's length says
      // where the cycle is, reverts included.
      constexpr size_t kBlock = 37, kCycle = 5;
      out.resize(kBlock);
      if (rng() % 24 == 0) {
        for (auto& b : out) b = static_cast<uint8_t>(rng() % 4);
      } else {
        std::mt19937 r(static_cast<unsigned>(sofar.size() / kBlock % kCycle));
        for (auto& b : out) b = static_cast<uint8_t>(r() % 3);
      }
      break;
    }
    case Shape::SameTail: {
      // A header of its own (one to three bytes, so its order against the
      // earlier headers varies), then the same long piece every time, now and
      // then with a byte changed.
      out.assign(1 + rng() % 3, 0);
      for (auto& b : out) b = static_cast<uint8_t>(rng() % 4);
      const common::Bytes tail = fixedPiece(5, 450);
      out.insert(out.end(), tail.begin(), tail.end());
      if (rng() % 10 == 0) out[rng() % out.size()] ^= 1;
      break;
    }
    case Shape::NearCopies: {
      // A cycle of three blocks of kBlock bytes: two headers (of one byte,
      // chosen in the cycle) before the same long piece, then a block of its
      // own; now and then a byte of a block changed.
      constexpr size_t kBlock = 300;
      const size_t at = sofar.size() / kBlock % 3;
      if (at == 2) {
        out = fixedPiece(9, kBlock);
      } else {
        out = fixedPiece(5, kBlock);
        out[0] = static_cast<uint8_t>(at == 0 ? 3 : 1);
      }
      if (rng() % 12 == 0) out[rng() % kBlock] ^= 2;
      break;
    }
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

// ell by halving over k with a search for each (k repeats exactly when the
// last k bytes occur in the text without its last byte): for long texts.
size_t searchedEll(const common::Bytes& t) {
  const size_t n = t.size();
  size_t lo = 0, hi = n == 0 ? 0 : n - 1;
  while (lo < hi) {
    const size_t k = lo + (hi - lo + 1) / 2;
    const auto last = t.end() - static_cast<std::ptrdiff_t>(k);
    if (std::search(t.begin(), t.end() - 1, std::boyer_moore_horspool_searcher(last, t.end())) != t.end() - 1)
      lo = k;
    else
      hi = k - 1;
  }
  return lo;
}

// Indexes text (extended from its first `before` bytes) and checks it
// against a rebuild, ell by search; then one time in five undoes the append
// (text back to `before` bytes) and checks again.
void appendMaybeRevert(InputIndex& idx, common::Bytes& text, size_t before, std::mt19937& rng, bool& reverted) {
  idx.Append(text);
  ASSERT_EQ(static_cast<size_t>(idx.repeatedTail()), searchedEll(text));
  expectExact(idx, text, false, "append");
  reverted = rng() % 5 == 0;
  if (reverted) {
    ASSERT_TRUE(idx.Revert(text));
    text.resize(before);
    expectExact(idx, text, false, "revert");
  }
}

// Long cycles of blocks (periods below and above the ranks kept exact near
// the end), a head before them, a break and Reverts, placed incrementally
// (Never) or by the tail-length rule (Auto): the array and ell stay those of
// a rebuild, ell checked before anything makes every rank exact.
TEST(InputIndex, LongPeriodicEnds) {
  for (const auto& [blockLen, fallback] :
       {std::pair{700u, InputIndex::Fallback::Never}, std::pair{3700u, InputIndex::Fallback::Never},
        std::pair{3700u, InputIndex::Fallback::Auto}}) {
    std::mt19937 rng(static_cast<unsigned>(blockLen));
    InputIndex idx;
    idx.setFallback(fallback);
    common::Bytes text(1500);
    for (auto& b : text) b = static_cast<uint8_t>(rng() % 3);
    idx.Append(text);
    for (int step = 0; step < 50; ++step) {
      const size_t before = text.size();
      common::Bytes block(blockLen);
      std::mt19937 r(step == 40 ? rng() : static_cast<unsigned>((text.size() - 1500) / blockLen % 5));
      for (auto& b : block) b = static_cast<uint8_t>(r());
      text.insert(text.end(), block.begin(), block.end());
      idx.Append(text);
      ASSERT_EQ(static_cast<size_t>(idx.repeatedTail()), searchedEll(text)) << blockLen << " " << step;
      expectExact(idx, text, false, "append");
      if (step % 7 == 3) {
        ASSERT_TRUE(idx.Revert(text));
        text.resize(before);
        expectExact(idx, text, false, "revert");
        ASSERT_EQ(static_cast<size_t>(idx.repeatedTail()), searchedEll(text));
      }
    }
  }
}

// A period whose root repeats pieces of itself (so suffixes of the text also
// end at other classes of the period), behind heads that hold pieces of the
// run (up to three periods) each followed by another byte, or none; pieces of the period appended
// in random lengths, broken now and then. Updates never rebuild, so every
// one that continues the period is placed by the periodic rule.
TEST(InputIndex, PeriodsWithRepeatsInsideAndInTheHead) {
  for (unsigned seed = 0; seed < 6; ++seed) {
    std::mt19937 rng(seed);
    const size_t rootLen = 40 + rng() % 300;
    common::Bytes root(rootLen);
    for (auto& b : root) b = static_cast<uint8_t>(rng() % 3);
    for (int k = 0; k < 3; ++k) {
      const size_t len = 1 + rng() % (rootLen / 3), from = rng() % (rootLen - len), to = rng() % (rootLen - len);
      std::copy_n(root.begin() + static_cast<std::ptrdiff_t>(from), len,
                  root.begin() + static_cast<std::ptrdiff_t>(to));
    }
    common::Bytes text;
    for (size_t k = 0, pieces = seed % 3 == 0 ? 0 : 1 + rng() % 4; k < pieces; ++k) {
      const size_t len = 1 + rng() % (3 * rootLen), from = rng() % rootLen;
      for (size_t i = 0; i < len; ++i) text.push_back(root[(from + i) % rootLen]);
      // Another byte than the run's next, above or below it.
      text.push_back(static_cast<uint8_t>((root[(from + len) % rootLen] + 1 + rng() % 4) % 5));
    }
    InputIndex idx;
    idx.setFallback(InputIndex::Fallback::Never);
    idx.Append(text);
    size_t phase = rng() % rootLen;
    for (int step = 0; step < 80; ++step) {
      const size_t before = text.size();
      const size_t len = 1 + rng() % (step < 10 ? 2 * rootLen : rootLen / 2);
      for (size_t i = 0; i < len; ++i) text.push_back(root[phase++ % rootLen]);
      if (rng() % 16 == 0) text.back() = static_cast<uint8_t>(rng() % 4);
      SCOPED_TRACE(testing::Message() << seed << " " << step);
      bool reverted = false;
      ASSERT_NO_FATAL_FAILURE(appendMaybeRevert(idx, text, before, rng, reverted));
      if (reverted) phase -= len;
    }
  }
}

// A head that holds several periods of the run, then another byte (below or
// above the run's bytes), then the run growing by whole periods: every update
// has the same phase while the run's bytes also end inside the head.
TEST(InputIndex, HeadHoldsCopiesOfThePeriod) {
  for (const uint8_t cut : {uint8_t{0}, uint8_t{9}}) {
    std::mt19937 rng(cut);
    common::Bytes root(61);
    for (auto& b : root) b = static_cast<uint8_t>(1 + rng() % 3);
    common::Bytes text(20);
    for (auto& b : text) b = static_cast<uint8_t>(rng() % 4);
    for (int k = 0; k < 5; ++k) text.insert(text.end(), root.begin(), root.end());
    text.push_back(cut);
    InputIndex idx;
    idx.setFallback(InputIndex::Fallback::Never);
    idx.Append(text);
    for (int step = 0; step < 12; ++step) {
      const size_t len = step % 3 == 2 ? root.size() - 1 : root.size();
      for (size_t i = 0; i < len; ++i) text.push_back(root[(text.size() - 126) % root.size()]);
      idx.Append(text);
      expectExact(idx, text, true, "append");
    }
  }
}

// Earlier content copied again over several updates (a run of one period,
// the distance back to the copy's source), with a break now and then and
// Reverts: placed by the periodic rule (Never) or rebuilt where that is
// cheaper (Auto).
TEST(InputIndex, CopiesOfEarlierContentOverSeveralUpdates) {
  for (const auto fallback : {InputIndex::Fallback::Never, InputIndex::Fallback::Auto}) {
    std::mt19937 rng(5);
    common::Bytes text(3000);
    for (auto& b : text) b = static_cast<uint8_t>(rng() % 3);
    InputIndex idx;
    idx.setFallback(fallback);
    idx.Append(text);
    size_t from = 0;
    for (int step = 0; step < 70; ++step) {
      const size_t before = text.size();
      if (step % 12 == 0) from = rng() % (text.size() / 2);
      const size_t len = 1 + rng() % 400;
      for (size_t i = 0; i < len; ++i) text.push_back(text[from++]);
      if (rng() % 10 == 0) text.back() = static_cast<uint8_t>(rng() % 4);
      SCOPED_TRACE(testing::Message() << step);
      bool reverted = false;
      ASSERT_NO_FATAL_FAILURE(appendMaybeRevert(idx, text, before, rng, reverted));
      if (reverted) from -= len;
    }
  }
}

// Two periodic texts of the same period and run start, one after the other
// in the same index (cleared between them, as a compressor's Reset does).
TEST(InputIndex, ClearForgetsThePeriod) {
  InputIndex idx;
  idx.setFallback(InputIndex::Fallback::Never);
  for (unsigned seed : {1u, 2u}) {
    std::mt19937 rng(seed);
    common::Bytes root(97);
    for (auto& b : root) b = static_cast<uint8_t>(rng() % 4);
    idx.Clear();
    common::Bytes text;
    for (int step = 0; step < 30; ++step) {
      for (size_t i = 0; i < 23; ++i) text.push_back(root[text.size() % root.size()]);
      idx.Append(text);
      expectExact(idx, text, false, "append");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, InputIndexTest,
                         ::testing::Combine(::testing::Values(Shape::Random, Shape::Runs, Shape::Periodic,
                                                              Shape::RepeatedPieces, Shape::RepeatedBlocks,
                                                              Shape::SameTail, Shape::NearCopies),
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
