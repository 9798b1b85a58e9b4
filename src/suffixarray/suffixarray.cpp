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
    if (compareSuffix(data_, sa_[mid], s0, 0) < 0) lo = mid + 1;
    else hi = mid;
  }
  if (lo == n || compareSuffix(data_, sa_[lo], s0, 0) != 0) return {};
  int sStart = lo;
  hi = n;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (compareSuffix(data_, sa_[mid], s0, 0) == 0) lo = mid + 1;
    else hi = mid;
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
      if (compareSuffix(data_, sa_[c], p, known) < 0) a = c + 1;
      else b = c;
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

Match Index::LookupLongest(common::ByteView s, int minEnd, int maxEnd, int rangeStart, int rangeEnd) const noexcept {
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
  // Slots with prefix p are contiguous from `from`, so the first in-window
  // slot at or after `from` answers when it still has the prefix.
  auto jump = [&](int from, int to, common::ByteView p, size_t known) noexcept {
    const int j = window.firstSlot(from, to);
    if (j < 0 || compareSuffix(data_, sa_[j], p, known) != 0) return -1;
    return j;
  };
  return lookup(s, minEnd, maxEnd, jump);
}

// ---- slot sets and windows -------------------------------------------------

void SlotSet::reset(size_t nbSlots) {
  const size_t words = (nbSlots + 63) / 64;
  bits_.assign(words, 0);
  summary_.assign((words + 63) / 64, 0);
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

void Window::attach(const Index& index, std::span<const int32_t> rank) {
  rank_ = rank.first(index.size());
  slots_.reset(index.size());
  start_ = end_ = 0;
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
    if (start > start_) remove(start_, start);
    else add(start, start_);
    if (end < end_) remove(end, end_);
    else add(end_, end);
  }
  start_ = start;
  end_ = end;
}

void computeRank(const Index& index, std::span<int32_t> out) noexcept {
  const std::span<const int32_t> sa = index.sa();
  for (size_t k = 0; k < sa.size(); ++k) out[static_cast<size_t>(sa[k])] = static_cast<int32_t>(k);
}

}  // namespace suffixarray
