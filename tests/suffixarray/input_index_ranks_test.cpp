// SPDX-License-Identifier: Apache-2.0
// The input index where it keeps only part of its state exact: windows
// attached right after an update (the ranks of older positions may be stale;
// the index must make them exact before a window reads them) and order labels
// that run out of room (many suffixes inserted into the same gap). Every
// answer is checked against a rebuild.
#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "suffixarray/input_index.hpp"

namespace {

using suffixarray::InputIndex;

// The suffix array of text and its inverse, from scratch.
struct Reference {
  std::vector<int32_t> sa, rank;
  explicit Reference(const common::Bytes& text) : sa(text.size()), rank(text.size()) {
    suffixarray::buildDivsufsort(text, sa);
    for (size_t k = 0; k < sa.size(); ++k) rank[static_cast<size_t>(sa[k])] = static_cast<int32_t>(k);
  }
};

// Attaches windows at start as the compressor does and checks that each
// holds exactly the slots of its positions, also after sliding to the end.
void expectWindows(InputIndex& idx, const common::Bytes& text, int start, int shortSpan, int dynamicSpan) {
  const Reference ref(text);
  const auto sa = idx.index().sa();
  ASSERT_TRUE(std::equal(sa.begin(), sa.end(), ref.sa.begin(), ref.sa.end())) << "at " << text.size();
  const int n = static_cast<int>(text.size());
  idx.attachWindows(start, shortSpan, dynamicSpan);
  for (const int at : {start, n}) {
    idx.shortWindow().moveTo(std::max(0, at - shortSpan), at);
    idx.dynamicWindow().moveTo(std::max(0, at - dynamicSpan), at);
    for (int k = 0; k < n; ++k) {
      const int pos = ref.sa[static_cast<size_t>(k)];
      ASSERT_EQ(idx.shortWindow().firstSlot(k, k + 1) == k, pos >= at - shortSpan && pos < at)
          << "short, slot " << k << " at " << at << " of " << n;
      ASSERT_EQ(idx.dynamicWindow().firstSlot(k, k + 1) == k, pos >= at - dynamicSpan && pos < at)
          << "dynamic, slot " << k << " at " << at << " of " << n;
    }
  }
}

struct WindowCase {
  const char* name;
  int shortSpan, dynamicSpan;
};

// Pieces of block-like bytes past the recent reach of the ranks, windows as
// the compressor's, reaching further back than the kept ranks, and a
// dynamic window shorter than the text.
TEST(InputIndexRanks, WindowsRightAfterUpdates) {
  const WindowCase cases[] = {
      {"compressor", 16384, 1 << 21}, {"far short", 40000, 1 << 21}, {"short dynamic", 16384, 30000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(7);
    InputIndex idx;
    common::Bytes text;
    for (int step = 0; step < 90; ++step) {
      const size_t before = text.size();
      const size_t len = 300 + rng() % 700;
      for (size_t i = 0; i < len; ++i) {
        // Few distinct bytes and repeated stretches, as in block payloads.
        if (text.size() > 64 && rng() % 3 == 0) {
          text.push_back(text[text.size() - 1 - rng() % 64]);
        } else {
          text.push_back(static_cast<uint8_t>(rng() % 6));
        }
      }
      idx.Append(text);
      if (step % 10 == 9 || step == 89) expectWindows(idx, text, static_cast<int>(before), c.shortSpan, c.dynamicSpan);
      if (step % 7 == 6) {
        ASSERT_TRUE(idx.Revert(text));
        text.resize(before);
        expectWindows(idx, text, static_cast<int>(text.size()), c.shortSpan, c.dynamicSpan);
      }
    }
  }
}

// Each appended piece "m", c (c falling by one each time) sorts its two new
// suffixes just below the previous piece's, above the same old neighbour:
// each lands in the gap the previous one halved, so the labels run out and
// are dealt afresh, several times over.
TEST(InputIndexRanks, LabelsDealtAfreshKeepTheOrder) {
  constexpr int kPieces = 140;
  for (const auto fallback : {InputIndex::Fallback::Auto, InputIndex::Fallback::Never}) {
    std::mt19937 rng(3);
    InputIndex idx;
    idx.setFallback(fallback);
    common::Bytes text;
    for (int i = 0; i < 2000; ++i) text.push_back(static_cast<uint8_t>('a' + rng() % 12));
    idx.Append(text);
    for (int k = 0; k < kPieces; ++k) {
      text.push_back('m');
      text.push_back(static_cast<uint8_t>(250 - k));
      idx.Append(text);
      const Reference ref(text);
      const auto sa = idx.index().sa();
      ASSERT_TRUE(std::equal(sa.begin(), sa.end(), ref.sa.begin(), ref.sa.end())) << "piece " << k;
    }
    const Reference ref(text);
    const auto rank = idx.rank();
    ASSERT_TRUE(std::equal(rank.begin(), rank.end(), ref.rank.begin(), ref.rank.end()));
  }
}

}  // namespace
