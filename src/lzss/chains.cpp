// SPDX-License-Identifier: Apache-2.0
// Hash-chain match lengths of one piece (see chains.hpp).
#include "lzss/chains.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace lzss {

void ChainMatcher::Reset(common::ByteView d, Budget budget) {
  budget_ = budget;
  d_ = d.data();
  n_ = static_cast<int>(d.size());
  inserted_ = 0;
  steps_ = 0;
  size_t heads = 256;
  shift_ = 24;
  while (heads < static_cast<size_t>(n_)) {
    heads *= 2;
    --shift_;
  }
  head_.assign(heads, -1);
  if (prev_.size() < static_cast<size_t>(n_)) prev_.resize(static_cast<size_t>(n_));
  // Every run of >= 4 equal bytes, linked to the run before it of its byte.
  runs_.clear();
  runCursor_ = 0;
  int32_t lastOfByte[256];
  std::fill(std::begin(lastOfByte), std::end(lastOfByte), -1);
  // A run of at least 4 bytes holds two equal neighbours at one of any three
  // consecutive positions, so the scan samples every third position and
  // widens the equal pairs it meets into maximal runs (runs before
  // `scanned` are found).
  const uint8_t* const t = d_;
  const int n = n_;
  int scanned = 0;
  for (int s = 0; s + 1 < n;) {
    if (t[s] != t[s + 1]) {
      s += 3;
      continue;
    }
    const uint8_t c = t[s];
    int a = s;
    while (a > scanned && t[a - 1] == c) --a;
    int q = s + 2;
    while (q < n && t[q] == c) ++q;
    if (q - a >= kGramLen) {
      runs_.push_back({a, q, lastOfByte[c]});
      lastOfByte[c] = static_cast<int32_t>(runs_.size() - 1);
    }
    scanned = s = q;
  }
  last1_[0] = last1_[1] = -1;
  last2_.assign(512, -1);
  if (last3_.empty()) last3_.assign(size_t{1} << 17, -1);
  for (const uint32_t k : used3_) last3_[k] = -1;
  used3_.clear();
}

void ChainMatcher::runLengths(int i, int cap, int windowStart, int& full, int& windowed) {
  // The run holding i (queries move forward, so mostly the same or the
  // next run), and its length from i.
  if (runCursor_ >= runs_.size() || runs_[runCursor_].start > i) runCursor_ = 0;
  while (runCursor_ + 1 < runs_.size() && runs_[runCursor_ + 1].start <= i) ++runCursor_;
  int32_t k = static_cast<int32_t>(runCursor_);
  const Run& own = runs_[static_cast<size_t>(k)];
  const int r = own.end - i;
  // Earlier positions of the same run match r bytes.
  if (own.start < i) {
    full = std::max(full, std::min(r, cap));
    if (std::max(own.start, windowStart) < i) windowed = std::max(windowed, std::min(r, cap));
  }
  // What follows a run at least r long, past the r bytes, when that could
  // raise an answer now at `known` (r + common > known).
  auto extension = [&](const Run& run, int known) {
    if (r >= cap) return 0;
    if (known >= r && !canExceed(run.end, i + r, known - r, cap - r)) return 0;
    return common(run.end, i + r, cap - r);
  };
  if (windowStart == 0) {
    // Every earlier position is in the window: one answer.
    for (k = own.prevSameByte; k >= 0; k = runs_[static_cast<size_t>(k)].prevSameByte) {
      const Run& run = runs_[static_cast<size_t>(k)];
      if (full >= cap) break;
      if (++steps_ > limit_) return;
      const int len = run.end - run.start;
      full = std::max(full, std::min(len >= r ? r + extension(run, full) : len, cap));
    }
    windowed = full;
    return;
  }
  for (k = own.prevSameByte; k >= 0; k = runs_[static_cast<size_t>(k)].prevSameByte) {
    const Run& run = runs_[static_cast<size_t>(k)];
    if (full >= cap && (windowed >= cap || run.end <= windowStart)) return;
    if (++steps_ > limit_) return;
    const int len = run.end - run.start;
    // Over the run: b - p bytes where that is below r, else r, and at
    // p = b - r, r and what follows both runs (windowed <= full, so
    // windowed is the lower bar when p = b - r is in the window).
    const int first = std::max(run.start, windowStart);
    const bool atInWindow = run.end - first >= r;
    const int ext = len >= r ? r + extension(run, atInWindow ? windowed : full) : 0;
    full = std::max(full, std::min(len >= r ? ext : len, cap));
    if (first < run.end) {
      const int inWindow = atInWindow ? ext : run.end - first;
      windowed = std::max(windowed, std::min(inWindow, cap));
    }
  }
}

void ChainMatcher::shortLengths(int i, int windowStart, int& full, int& windowed) const noexcept {
  const uint32_t hi = d_[i] & 1u;
  auto take = [&](int len, int32_t p) noexcept {
    if (p < 0) return;
    full = std::max(full, len);
    if (p >= windowStart) windowed = std::max(windowed, len);
  };
  if (i + 3 <= n_) take(3, last3_[hi << 16 | uint32_t{d_[i + 1]} << 8 | d_[i + 2]]);
  if (i + 2 <= n_) take(2, last2_[hi << 8 | d_[i + 1]]);
  take(1, last1_[hi]);
}

}  // namespace lzss
