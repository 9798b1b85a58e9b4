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

#include <cstdint>
#include <vector>

#include "common/io.hpp"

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
  // See the file comment. Positions are asked in increasing order (one of
  // the last three asked may be asked again); false when over budget or
  // asked out of order.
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
  [[nodiscard]] static uint32_t hashOf(uint32_t gram, unsigned shift) noexcept { return (gram * 0x9E3779B1u) >> shift; }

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
  // The answers to the last three positions asked.
  struct Answer {
    int i = -1, cap = 0, windowStart = 0, full = 0, windowed = 0;
  };
  Answer answers_[3];
  int nextAnswer_ = 0;
};

}  // namespace lzss
