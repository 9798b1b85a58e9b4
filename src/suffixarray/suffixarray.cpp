// SPDX-License-Identifier: Apache-2.0
// Suffix-array construction and the longest-match query (see suffixarray.hpp).
//
// Comparisons: a suffix at position p is compared with a pattern s over
// min(len(s), n - p) bytes; a suffix that runs out first sorts before s, so
// "suffix >= s" with equal leading bytes means "suffix has prefix s".
//
// Inside the block of slots found for s[0, minEnd) every suffix shares those
// bytes, so later comparisons in the block skip them.
#include "suffixarray/suffixarray.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <divsufsort.h>

namespace suffixarray {

namespace {

[[noreturn]] void fatal(const char* msg) {
  std::fputs(msg, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

}  // namespace

Index New(common::ByteView data, std::span<int32_t> sa) {
  if (static_cast<uint64_t>(data.size()) > static_cast<uint64_t>(maxData32)) fatal("suffixarray: data too large");
  if (sa.size() < data.size()) fatal("suffixarray: storage shorter than the data");
  const std::span<int32_t> used = sa.first(data.size());
  buildDivsufsort(data, used);
  return Index(data, used);
}

void buildDivsufsort(common::ByteView data, std::span<int32_t> out) {
  const size_t n = data.size();
  if (n == 0) return;
  if (n == 1) {
    out[0] = 0;
    return;
  }
  if (divsufsort(data.data(), out.data(), static_cast<saidx_t>(n)) != 0) fatal("suffixarray: suffix sorter failed");
}

// ---- query ----------------------------------------------------------------

namespace {

// Compares the suffix at position p (skipping `skip` bytes known equal) with
// s: negative when the suffix sorts before s, 0 when it has prefix s,
// positive otherwise.
inline int compareSuffix(common::ByteView data, int p, common::ByteView s, size_t skip) noexcept {
  const size_t avail = data.size() - static_cast<size_t>(p);
  const size_t n = std::min(avail, s.size());
  if (n > skip) {
    const int c = std::memcmp(data.data() + p + skip, s.data() + skip, n - skip);
    if (c != 0) return c;
  }
  return avail < s.size() ? -1 : 0;
}

}  // namespace

template <typename FirstInRange>
Match Index::lookup(common::ByteView s, int minEnd, int maxEnd, const FirstInRange& firstInRange) const noexcept {
  const int n = static_cast<int>(sa_.size());
  const common::ByteView s0 = s.first(static_cast<size_t>(minEnd));
  // Block of slots whose suffixes start with s[0, minEnd).
  int lo = 0, hi = n;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (compareSuffix(data_, sa_[mid], s0, 0) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == n || compareSuffix(data_, sa_[lo], s0, 0) != 0) return {};
  int sStart = lo;
  hi = n;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (compareSuffix(data_, sa_[mid], s0, 0) == 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  const int sEnd = lo;
  const size_t known = static_cast<size_t>(minEnd);

  const int first = firstInRange(sStart, sEnd, s0, known);
  if (first < 0) return {};
  Match m{sa_[first], minEnd};

  int low = minEnd, high = maxEnd;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const common::ByteView p = s.first(static_cast<size_t>(mid));
    // First slot in [sStart, sEnd) whose suffix is >= p.
    int a = sStart, b = sEnd;
    while (a < b) {
      const int c = a + (b - a) / 2;
      if (compareSuffix(data_, sa_[c], p, known) < 0)
        a = c + 1;
      else
        b = c;
    }
    int found = -1;
    if (a < sEnd && compareSuffix(data_, sa_[a], p, known) == 0) found = firstInRange(a, sEnd, p, known);
    if (found < 0) {
      high = mid - 1;
    } else {
      m = {sa_[found], mid};
      sStart = a;
      low = mid + 1;
    }
  }
  return m;
}

size_t Index::lcp(int pos, common::ByteView p, size_t known) const noexcept {
  const size_t avail = data_.size() - static_cast<size_t>(pos);
  const size_t n = std::min(avail, p.size());
  const uint8_t* a = data_.data() + pos;
  const uint8_t* b = p.data();
  size_t k = known;
  while (k + 8 <= n) {
    uint64_t x, y;
    std::memcpy(&x, a + k, 8);
    std::memcpy(&y, b + k, 8);
    if (x != y) return k + static_cast<size_t>(std::countr_zero(x ^ y) >> 3);
    k += 8;
  }
  while (k < n && a[k] == b[k]) ++k;
  return k;
}

int Index::lowerBound(common::ByteView p, int lo, int hi) const noexcept {
  if (!buckets_.empty() && p.size() >= 2) {
    // Slots before the bucket of p[0, 2) sort before p, slots from the next
    // bucket on after it.
    const size_t key = static_cast<size_t>(p[0]) << 8 | p[1];
    const int first = buckets_[key], last = buckets_[key + 1];
    if (hi <= first) return hi;
    if (lo >= last) return lo;
    lo = std::max(lo, first);
    hi = std::min(hi, last);
    if (lo == hi) return lo;
  }
  // The common prefix of p with any suffix between two others is at least
  // the smaller of theirs, so those bytes need no comparing again.
  size_t lcpLo = 0, lcpHi = 0;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    const int pos = sa_[mid];
    const size_t l = lcp(pos, p, std::min(lcpLo, lcpHi));
    const bool less = l < p.size() && (static_cast<size_t>(pos) + l == data_.size() || data_[pos + l] < p[l]);
    if (less) {
      lo = mid + 1;
      lcpLo = l;
    } else {
      hi = mid;
      lcpHi = l;
    }
  }
  return lo;
}

// In-range slots that share the longest length are usually few: step back
// over them this many times before searching for the block start instead.
constexpr int kShortWalk = 4;

template <typename PrevIn, typename NextIn>
Match Index::fromNeighbours(common::ByteView p, int minEnd, int before, int after, const PrevIn& prevIn,
                            const NextIn& nextIn) const noexcept {
  const int lBefore = before >= 0 ? static_cast<int>(lcp(sa_[before], p, 0)) : -1;
  const int lAfter = after >= 0 ? static_cast<int>(lcp(sa_[after], p, 0)) : -1;
  const int len = std::max(lBefore, lAfter);
  if (len < minEnd) return {};
  if (lBefore < len) return {sa_[after], len};
  // In-range slots further back may share the length: the answer is the
  // first in-range slot of the block that starts with s[0, len).
  const common::ByteView q = p.first(static_cast<size_t>(len));
  int first = before;
  for (int step = 0; step < kShortWalk; ++step) {
    const int prev = prevIn(first);
    if (prev < 0 || lcp(sa_[prev], q, 0) < q.size()) return {sa_[first], len};
    first = prev;
  }
  const int blockStart = lowerBound(q, 0, first + 1);
  return {sa_[nextIn(blockStart)], len};
}

template <typename PrevIn, typename NextIn>
Match Index::lookupNearest(common::ByteView s, int minEnd, int maxEnd, const PrevIn& prevIn,
                           const NextIn& nextIn) const noexcept {
  const int n = static_cast<int>(sa_.size());
  const common::ByteView p = s.first(static_cast<size_t>(maxEnd));
  const int at = lowerBound(p, 0, n);
  return fromNeighbours(p, minEnd, prevIn(at), at < n ? nextIn(at) : -1, prevIn, nextIn);
}

Match Index::LookupLongestAt(int pos, int minEnd, int maxEnd, const Window& window) const noexcept {
  // Suffix pos starts with p, so the common prefix with p rises towards its
  // slot and falls after it, as around the insertion point of p.
  const int n = static_cast<int>(sa_.size());
  const common::ByteView p = data_.subspan(static_cast<size_t>(pos), static_cast<size_t>(maxEnd));
  const int at = window.rankOf(pos);
  const int before = window.lastSlotBefore(at + 1);
  const int after = window.firstSlot(at + 1, n);
  return fromNeighbours(
      p, minEnd, before, after, [&](int k) noexcept { return window.lastSlotBefore(k); },
      [&](int k) noexcept { return window.firstSlot(k, n); });
}

Match Index::LookupLongest(common::ByteView s, int minEnd, int maxEnd, int rangeStart, int rangeEnd) const noexcept {
  if (rangeStart <= 0 && static_cast<size_t>(rangeEnd) >= sa_.size()) {
    // Every slot is in range.
    const int n = static_cast<int>(sa_.size());
    if (n == 0) return {};
    return lookupNearest(
        s, minEnd, maxEnd, [](int at) noexcept { return at - 1; }, [n](int at) noexcept { return at < n ? at : -1; });
  }
  // The plain walk: from the first slot with prefix p, step while the prefix
  // holds, until a position falls in the range.
  auto walk = [&](int from, int to, common::ByteView p, size_t known) noexcept {
    for (int j = from; j < to; ++j) {
      if (compareSuffix(data_, sa_[j], p, known) != 0) return -1;
      const int pos = sa_[j];
      if (pos >= rangeStart && pos < rangeEnd) return j;
    }
    return -1;
  };
  return lookup(s, minEnd, maxEnd, walk);
}

Match Index::LookupLongest(common::ByteView s, int minEnd, int maxEnd, const Window& window) const noexcept {
  const int n = static_cast<int>(sa_.size());
  return lookupNearest(
      s, minEnd, maxEnd, [&](int at) noexcept { return window.lastSlotBefore(at); },
      [&](int at) noexcept { return window.firstSlot(at, n); });
}

// ---- slot sets and windows -------------------------------------------------

void SlotSet::reset(size_t nbSlots) {
  const size_t words = (nbSlots + 63) / 64;
  bits_.assign(words, 0);
  summary_.assign((words + 63) / 64, 0);
}

void SlotSet::fill(size_t nbSlots) {
  const size_t words = (nbSlots + 63) / 64;
  bits_.assign(words, ~uint64_t{0});
  if (nbSlots % 64) bits_.back() = (uint64_t{1} << (nbSlots % 64)) - 1;
  const size_t sw = (words + 63) / 64;
  summary_.assign(sw, ~uint64_t{0});
  if (words % 64) summary_.back() = (uint64_t{1} << (words % 64)) - 1;
}

size_t SlotSet::nextSet(size_t from) const noexcept {
  size_t w = from >> 6;
  if (w >= bits_.size()) return npos;
  const uint64_t x = bits_[w] & (~uint64_t{0} << (from & 63));
  if (x) return (w << 6) + static_cast<size_t>(std::countr_zero(x));
  ++w;
  size_t sw = w >> 6;
  if (sw >= summary_.size()) return npos;
  uint64_t y = summary_[sw] & (~uint64_t{0} << (w & 63));
  while (y == 0) {
    if (++sw >= summary_.size()) return npos;
    y = summary_[sw];
  }
  const size_t word = (sw << 6) + static_cast<size_t>(std::countr_zero(y));
  return (word << 6) + static_cast<size_t>(std::countr_zero(bits_[word]));
}

size_t SlotSet::prevSet(size_t from) const noexcept {
  if (from == 0 || bits_.empty()) return npos;
  const size_t last = std::min(from - 1, bits_.size() * 64 - 1);
  size_t w = last >> 6;
  const uint64_t x = bits_[w] & (~uint64_t{0} >> (63 - (last & 63)));
  if (x) return (w << 6) + 63 - static_cast<size_t>(std::countl_zero(x));
  if (w == 0) return npos;
  --w;
  size_t sw = w >> 6;
  uint64_t y = summary_[sw] & (~uint64_t{0} >> (63 - (w & 63)));
  while (y == 0) {
    if (sw == 0) return npos;
    y = summary_[--sw];
  }
  const size_t word = (sw << 6) + 63 - static_cast<size_t>(std::countl_zero(y));
  return (word << 6) + 63 - static_cast<size_t>(std::countl_zero(bits_[word]));
}

void Window::attach(const Index& index, std::span<const int32_t> rank, int start, int end) {
  rank_ = rank.first(index.size());
  sa_ = index.sa();
  slots_.reset(index.size());
  const int n = static_cast<int>(sa_.size());
  start_ = std::clamp(start, 0, n);
  end_ = std::clamp(end, start_, n);
  if (start_ == end_) return;
  const uint32_t from = static_cast<uint32_t>(start_), width = static_cast<uint32_t>(end_ - start_);
  for (size_t k = 0; k < sa_.size(); ++k) {
    if (static_cast<uint32_t>(sa_[k]) - from < width) slots_.set(k);
  }
}

void Window::attachRanked(const Index& index, std::span<const int32_t> rank, int start, int end) {
  rank_ = rank.first(index.size());
  sa_ = index.sa();
  const int n = static_cast<int>(sa_.size());
  start_ = std::clamp(start, 0, n);
  end_ = std::clamp(end, start_, n);
  if (end_ - start_ <= n / 2) {
    slots_.reset(sa_.size());
    add(start_, end_);
  } else {
    slots_.fill(sa_.size());
    remove(0, start_);
    remove(end_, n);
  }
}

void Window::add(int from, int to) noexcept {
  for (int p = from; p < to; ++p) slots_.set(static_cast<size_t>(rank_[p]));
}

void Window::remove(int from, int to) noexcept {
  for (int p = from; p < to; ++p) slots_.clear(static_cast<size_t>(rank_[p]));
}

void Window::moveTo(int start, int end) noexcept {
  const int n = static_cast<int>(rank_.size());
  start = std::clamp(start, 0, n);
  end = std::clamp(end, start, n);
  if (start >= end_ || end <= start_) {
    remove(start_, end_);
    add(start, end);
  } else {
    if (start > start_)
      remove(start_, start);
    else
      add(start, start_);
    if (end < end_)
      remove(end, end_);
    else
      add(end_, end);
  }
  start_ = start;
  end_ = end;
}

void ComputeBuckets(const Index& index, std::span<int32_t> out) noexcept {
  // One pass over the slots: a suffix is >= the two bytes x y exactly when
  // x y <= w, with w its first two bytes, or b0 * 256 - 1 for a one-byte
  // suffix b0 (it sorts just before b0 0). w does not fall along the slots.
  const common::ByteView d = index.data();
  const std::span<const int32_t> sa = index.sa();
  const size_t n = sa.size();
  auto w = [&](size_t k) noexcept {
    const auto p = static_cast<size_t>(sa[k]);
    const int b0 = d[p] << 8;
    return p + 1 < d.size() ? b0 | d[p + 1] : b0 - 1;
  };
  int key = 0;
  for (size_t k = 0; k < n; ++k) {
    for (const int wk = w(k); key <= wk; ++key) out[static_cast<size_t>(key)] = static_cast<int32_t>(k);
  }
  for (; static_cast<size_t>(key) < kBucketEntries; ++key) out[static_cast<size_t>(key)] = static_cast<int32_t>(n);
}

void computeRank(const Index& index, std::span<int32_t> out, int fromPos) noexcept {
  const std::span<const int32_t> sa = index.sa();
  for (size_t k = 0; k < sa.size(); ++k) {
    if (sa[k] >= fromPos) out[static_cast<size_t>(sa[k])] = static_cast<int32_t>(k);
  }
}

}  // namespace suffixarray
