// SPDX-License-Identifier: Apache-2.0
// Longest earlier matches inside one piece, by hash chains, on demand.
//
// For a position i of the piece d, Lengths gives the longest L (capped) such
// that d[i, i + L) also starts at some p < i, over all p (`full`) and over
// p >= windowStart (`windowed`). The parse asks in increasing order of i, up
// to two positions ahead, so positions are indexed as it goes.
//
// Positions are split three ways:
//   - runs: a maximal run of one byte value c of at least 4 bytes. Against a
//     run of length r at i, an earlier position p inside a c-run [a, b)
//     matches b - p bytes when that is < r, exactly r when it is > r, and
//     r + (the match of d[b:] with d[i + r:]) when it equals r, i.e. at
//     p = b - r only. So each earlier run is one candidate, not b - a.
//   - other positions with 4 bytes left: chained by their 4 bytes (most
//     recent first); a match of >= 4 bytes at a non-run i starts at one of
//     them, and the walk compares each (8 bytes at a time), stopping once
//     both answers reach the cap or the walk leaves the window with the
//     full answer at the cap.
//   - matches of 1 to 3 bytes matter only for 0xFE and 0xFF (which need a
//     reference of any length): the last position of each 1-, 2- and 3-byte
//     piece starting with a reserved byte is kept.
// Work is counted (chain and run steps); once it passes budget.perByte per
// position asked so far (plus a constant), or budget.perWalk in one position,
// Lengths answers false, early, and
// the caller prices the piece another way. Periodic or much repeated input
// (many runs, long chains of one piece: whole blocks, say) ends there;
// transaction data stays below.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/io.hpp"
#include "lzss/grams.hpp"
#include "lzss/parse_rules.hpp"

namespace lzss {

class ChainMatcher {
 public:
  // How much work a piece may take before the chains give up.
  struct Budget {
    int64_t perByte;
    int64_t perWalk;
  };
  static constexpr int64_t kBudgetBase = 4096;

  // Starts over on d (kept by reference until the next Reset).
  void Reset(common::ByteView d, Budget budget);
  // See the file comment. Positions are asked in increasing order, each
  // once (the replay keeps the answers it may need again); false when over
  // budget or asked out of order.
  [[nodiscard]] bool Lengths(int i, int cap, int windowStart, int& full, int& windowed);

 private:
  void insertUpTo(int end);
  // The common prefix of d[x:] and d[y:] (x < y), at most cap.
  [[nodiscard]] int common(int x, int y, int cap) const noexcept;
  // Whether common(x, y, cap) may exceed `known`: false when the byte at
  // offset `known` already differs or lies past the cap or the piece.
  [[nodiscard]] bool canExceed(int x, int y, int known, int cap) const noexcept;
  void runLengths(int i, int cap, int windowStart, int& full, int& windowed);
  void chainLengths(int i, int cap, int windowStart, int& full, int& windowed);
  void shortLengths(int i, int windowStart, int& full, int& windowed) const noexcept;
  [[nodiscard]] static uint32_t hashOf(uint32_t gram, unsigned shift) noexcept {
    return (gram * kHashMultiplier) >> shift;
  }
  static constexpr int kGramLen = 4;
  [[nodiscard]] static uint32_t load4(const uint8_t* p) noexcept {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  // Four equal bytes.
  [[nodiscard]] static bool isRunGram(uint32_t g) noexcept { return g == (g & 0xFF) * 0x01010101u; }

  struct Run {
    int32_t start;
    int32_t end;
    int32_t prevSameByte;  // the run before it of the same byte, or -1
  };

  const uint8_t* d_ = nullptr;
  int n_ = 0;
  int inserted_ = 0;  // positions [0, inserted_) are indexed
  // Chain and run steps taken, and the most allowed up to the current
  // position.
  int64_t steps_ = 0;
  int64_t limit_ = 0;
  Budget budget_{};
  // Chains: head_ by hash of the 4 bytes, then prev_ by position.
  std::vector<int32_t> head_, prev_;
  unsigned shift_ = 32;
  // Runs of >= 4 bytes, by start, and the one the last run query was in.
  std::vector<Run> runs_;
  size_t runCursor_ = 0;
  // Last indexed positions of the 1-, 2- and 3-byte pieces that start with
  // a reserved byte, by (byte & 1) and the bytes after it (-1: none); the
  // 3-byte table is emptied through the keys it was given.
  int32_t last1_[2] = {};
  std::vector<int32_t> last2_;
  std::vector<int32_t> last3_;
  std::vector<uint32_t> used3_;
};

// The per-position steps, inline: the size estimate's replay calls them for
// about every other byte of a piece.
inline void ChainMatcher::insertUpTo(int end) {
  for (int p = inserted_; p < end; ++p) {
    const uint8_t b = d_[p];
    if (p + kGramLen <= n_) {
      const uint32_t g = load4(d_ + p);
      if (!isRunGram(g)) {
        const uint32_t h = hashOf(g, shift_);
        prev_[static_cast<size_t>(p)] = head_[h];
        head_[h] = p;
      }
    }
    if (!canEncodeSymbol(b)) {
      const uint32_t hi = b & 1u;
      last1_[hi] = p;
      if (p + 2 <= n_) last2_[hi << 8 | d_[p + 1]] = p;
      if (p + 3 <= n_) {
        const uint32_t k = hi << 16 | uint32_t{d_[p + 1]} << 8 | d_[p + 2];
        if (last3_[k] < 0) used3_.push_back(k);
        last3_[k] = p;
      }
    }
  }
  inserted_ = std::max(inserted_, end);
}

inline int ChainMatcher::common(int x, int y, int cap) const noexcept {
  const int limit = std::min(cap, n_ - y);
  int k = 0;
  while (k + 8 <= limit) {
    uint64_t a, b;
    std::memcpy(&a, d_ + x + k, 8);
    std::memcpy(&b, d_ + y + k, 8);
    if (a != b) return k + (std::countr_zero(a ^ b) >> 3);
    k += 8;
  }
  while (k < limit && d_[x + k] == d_[y + k]) ++k;
  return k;
}

inline bool ChainMatcher::canExceed(int x, int y, int known, int cap) const noexcept {
  // common(x, y, cap) > known needs the byte at offset `known` to match.
  return known < cap && y + known < n_ && d_[x + known] == d_[y + known];
}

inline void ChainMatcher::chainLengths(int i, int cap, int windowStart, int& full, int& windowed) {
  const uint32_t g = load4(d_ + i);
  for (int32_t p = head_[hashOf(g, shift_)]; p >= 0; p = prev_[static_cast<size_t>(p)]) {
    if (++steps_ > limit_) return;
    if (full >= cap && (windowed >= cap || p < windowStart)) return;
    if (load4(d_ + p) != g) continue;
    // Only a match longer than the answer it could raise is measured.
    const int known = p >= windowStart ? windowed : full;
    if (known >= kGramLen && !canExceed(p, i, known, cap)) continue;
    const int l = kGramLen + common(p + kGramLen, i + kGramLen, cap - kGramLen);
    full = std::max(full, l);
    if (p >= windowStart) windowed = std::max(windowed, l);
  }
}

inline bool ChainMatcher::Lengths(int i, int cap, int windowStart, int& full, int& windowed) {
  if (i < inserted_) return false;
  insertUpTo(i);
  limit_ = std::min(budget_.perByte * i + kBudgetBase, steps_ + budget_.perWalk);
  windowStart = std::max(windowStart, 0);
  full = 0;
  windowed = 0;
  if (i + kGramLen <= n_) {
    if (isRunGram(load4(d_ + i))) {
      runLengths(i, cap, windowStart, full, windowed);
    } else {
      chainLengths(i, cap, windowStart, full, windowed);
    }
  }
  if (steps_ > limit_) return false;
  full = std::min(full, cap);
  windowed = std::min(windowed, cap);
  if (!canEncodeSymbol(d_[i]) && windowed < 3) shortLengths(i, windowStart, full, windowed);
  full = std::min(full, cap);
  windowed = std::min(windowed, cap);
  return true;
}

}  // namespace lzss
