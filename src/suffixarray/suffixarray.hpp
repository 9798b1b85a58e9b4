// SPDX-License-Identifier: Apache-2.0
// Suffix-array index over a byte string, with a longest-match query.
//
// Layout: `sa` holds the start positions of all suffixes of `data` in
// lexicographic order of unsigned bytes (a proper prefix sorts first). The
// array is unique for a text, so the construction method only affects speed.
// The storage belongs to the caller; the index borrows both the text and the
// storage and is valid while neither changes.
//
// LookupLongest(s, minEnd, maxEnd, rangeStart, rangeEnd) finds the longest
// prefix s[0, L), minEnd <= L <= maxEnd, that occurs at some start position p
// in [rangeStart, rangeEnd) (the occurrence may run past rangeEnd). Among the
// qualifying p it returns the one whose suffix sorts first. The search:
//   1. binary search the block of slots whose suffixes start with s[0, minEnd);
//   2. take the first slot of that block whose position lies in the range;
//   3. binary search on L; each probe narrows to the sub-block of slots that
//      start with s[0, L) and again takes its first in-range slot.
// "First in-range slot of a block" is a walk over slots in the plain query.
// With a narrow range and a frequent prefix that walk passes many slots, so
// the query also accepts a `Window`: a bit set over slots marking the
// positions inside the range, answered by next/previous-set-bit searches.
//
// The window query (and the plain one when the range covers the whole text)
// takes a shorter road to the same answer: the longest common prefix of s
// with the suffixes rises towards the slot where s would be inserted and
// falls after it, so the greatest L is the longer of the matches at the
// nearest in-range slots on either side of that slot; the answer is then the
// first in-range slot of the block of suffixes that start with s[0, L). That
// takes one or two binary searches instead of one per probed length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/io.hpp"

namespace suffixarray {

// Largest text a 32-bit suffix array can index.
inline constexpr int64_t maxData32 = 2147483647;

// (index, length) of a match; (-1, -1) when nothing qualifies.
struct Match {
  int index = -1;
  int length = -1;
  friend bool operator==(const Match&, const Match&) = default;
};

class Window;
class Index;
void ComputeBuckets(const Index& index, std::span<int32_t> out) noexcept;

class Index {
 public:
  Index() noexcept = default;
  Index(common::ByteView data, std::span<int32_t> sa) noexcept : data_(data), sa_(sa) {}

  // See the file comment. Requires 1 <= minEnd <= maxEnd <= len(s).
  [[nodiscard]] Match LookupLongest(common::ByteView s, int minEnd, int maxEnd, int rangeStart,
                                    int rangeEnd) const noexcept;
  // Same answer, with the range given by (and accelerated through) a window.
  [[nodiscard]] Match LookupLongest(common::ByteView s, int minEnd, int maxEnd, const Window& window) const noexcept;
  // Same answer for s = data[pos, pos + maxEnd): the text's own suffix at pos
  // marks where s sorts, so no binary search is needed to find it.
  [[nodiscard]] Match LookupLongestAt(int pos, int minEnd, int maxEnd, const Window& window) const noexcept;

  // Narrows every binary search to the slots of the pattern's first two
  // bytes, through a table made by ComputeBuckets (kept by the caller).
  void useBuckets(std::span<const int32_t> buckets) noexcept { buckets_ = buckets; }

  [[nodiscard]] common::ByteView data() const noexcept { return data_; }
  [[nodiscard]] std::span<const int32_t> sa() const noexcept { return sa_; }
  [[nodiscard]] size_t size() const noexcept { return sa_.size(); }

 private:
  friend void ComputeBuckets(const Index& index, std::span<int32_t> out) noexcept;

  template <typename FirstInRange>
  Match lookup(common::ByteView s, int minEnd, int maxEnd, const FirstInRange& firstInRange) const noexcept;
  template <typename PrevIn, typename NextIn>
  Match lookupNearest(common::ByteView s, int minEnd, int maxEnd, const PrevIn& prevIn,
                      const NextIn& nextIn) const noexcept;
  // The answer given the nearest in-range slots on either side of where
  // p = s[0, maxEnd) sorts (before <= that point < after; -1 for none).
  template <typename PrevIn, typename NextIn>
  Match fromNeighbours(common::ByteView p, int minEnd, int before, int after, const PrevIn& prevIn,
                       const NextIn& nextIn) const noexcept;
  // First slot in [lo, hi) whose suffix is >= p.
  [[nodiscard]] int lowerBound(common::ByteView p, int lo, int hi) const noexcept;
  // Common prefix length of the suffix at pos and p, at least `known`.
  [[nodiscard]] size_t lcp(int pos, common::ByteView p, size_t known) const noexcept;

  common::ByteView data_;
  std::span<int32_t> sa_;
  std::span<const int32_t> buckets_;
};

// Entries of a two-byte bucket table: the first slot of each two-byte prefix,
// and the slot count at the end.
inline constexpr size_t kBucketEntries = 65537;
// Fills out[k] with the first slot whose suffix is >= the two bytes k >> 8,
// k & 0xFF (out.size() >= kBucketEntries).
void ComputeBuckets(const Index& index, std::span<int32_t> out) noexcept;

// Builds the suffix array of data into the first len(data) entries of sa and
// returns the index. Storage shorter than the data, or data longer than
// maxData32, is a programming error and stops the process.
Index New(common::ByteView data, std::span<int32_t> sa);

// The suffix array by the library suffix sorter (libdivsufsort) and by the
// project's own induced sorting (SA-IS); both give the same array. New uses
// libdivsufsort; the compressor's input index sorts inputs below
// kSaisCrossover bytes with SA-IS, which is faster there
// (buildSuffixArray, input_index.hpp). out.size() must be >= len(data).
void buildDivsufsort(common::ByteView data, std::span<int32_t> out);
void buildSais(common::ByteView data, std::span<int32_t> out);

// A set of suffix-array slots: one bit per slot, with a summary level (one bit
// per non-zero 64-bit word) so that next-set-bit skips empty stretches fast.
class SlotSet {
 public:
  void reset(size_t nbSlots);
  // Every slot below nbSlots set.
  void fill(size_t nbSlots);
  void set(size_t slot) noexcept {
    const size_t w = slot >> 6;
    bits_[w] |= uint64_t{1} << (slot & 63);
    summary_[w >> 6] |= uint64_t{1} << (w & 63);
  }
  void clear(size_t slot) noexcept {
    const size_t w = slot >> 6;
    bits_[w] &= ~(uint64_t{1} << (slot & 63));
    if (bits_[w] == 0) summary_[w >> 6] &= ~(uint64_t{1} << (w & 63));
  }
  // The first set slot >= from, or npos.
  [[nodiscard]] size_t nextSet(size_t from) const noexcept;
  // The last set slot < from, or npos.
  [[nodiscard]] size_t prevSet(size_t from) const noexcept;
  static constexpr size_t npos = SIZE_MAX;

 private:
  std::vector<uint64_t> bits_;
  std::vector<uint64_t> summary_;
};

// The positions [start, end) of an index, kept as the set of their slots.
// Moving the window costs time proportional to the positions that enter or
// leave it. `rank` is the inverse suffix array (rank[sa[k]] = k), shared by
// the windows over one index (see computeRank).
class Window {
 public:
  // Starts the window at [start, end) over the index, marking its slots in
  // one sequential pass over the suffix array. Later moves look up the slots
  // of the positions that enter or leave in `rank`, which must hold them.
  void attach(const Index& index, std::span<const int32_t> rank, int start = 0, int end = 0);
  // The same window, marked through `rank` (which holds every position):
  // the positions inside, or all slots minus the positions outside when
  // that is fewer. Costs the shorter of the two, plus one bit per slot.
  void attachRanked(const Index& index, std::span<const int32_t> rank, int start, int end);
  void moveTo(int start, int end) noexcept;
  [[nodiscard]] int start() const noexcept { return start_; }
  [[nodiscard]] int rankOf(int pos) const noexcept { return rank_[pos]; }
  [[nodiscard]] int end() const noexcept { return end_; }
  // The first slot k in [from, to) whose position lies in the window, or -1.
  [[nodiscard]] int firstSlot(int from, int to) const noexcept {
    const size_t k = slots_.nextSet(static_cast<size_t>(from));
    return k < static_cast<size_t>(to) ? static_cast<int>(k) : -1;
  }
  // The last slot before `before` whose position lies in the window, or -1.
  [[nodiscard]] int lastSlotBefore(int before) const noexcept {
    const size_t k = slots_.prevSet(static_cast<size_t>(before));
    return k == SlotSet::npos ? -1 : static_cast<int>(k);
  }

 private:
  void add(int from, int to) noexcept;
  void remove(int from, int to) noexcept;

  std::span<const int32_t> rank_;
  std::span<const int32_t> sa_;
  SlotSet slots_;
  int start_ = 0;
  int end_ = 0;
};

// Fills out[sa[k]] = k for every slot k whose position is >= fromPos
// (out.size() >= index.size()); other entries are left as they are.
void computeRank(const Index& index, std::span<int32_t> out, int fromPos = 0) noexcept;

}  // namespace suffixarray
