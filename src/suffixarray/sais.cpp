// SPDX-License-Identifier: Apache-2.0
// Suffix sorting by induced sorting (SA-IS).
//
// Each suffix is S-type when it sorts before the suffix one position later,
// L-type otherwise; the last suffix is L-type (a virtual, smallest sentinel
// follows the text). A leftmost-S (LMS) position is an S-type position whose
// predecessor is L-type. The algorithm:
//   1. put the LMS positions at the ends of their first-byte buckets and
//      induce: a left-to-right pass places L-type predecessors at bucket
//      heads, a right-to-left pass places S-type predecessors at bucket ends;
//      this sorts the LMS substrings (LMS position to the next one);
//   2. name the LMS substrings in sorted order (equal substrings share a
//      name) and, if two share one, sort the string of names recursively;
//   3. place the LMS suffixes in their now exact order at the bucket ends and
//      induce once more, which sorts every suffix.
// The reduced string lives in the free tail of the output array (there are at
// most n/2 LMS positions), so the only scratch is the bucket table of one
// entry per symbol and a bit per position for the types.
#include <cstdint>
#include <vector>

#include "suffixarray/suffixarray.hpp"

namespace suffixarray {

namespace {

class TypeBits {
 public:
  explicit TypeBits(size_t n) : words_((n + 63) / 64, 0) {}
  [[nodiscard]] bool s(int64_t i) const noexcept { return (words_[static_cast<size_t>(i) >> 6] >> (i & 63)) & 1; }
  void setS(int64_t i) noexcept { words_[static_cast<size_t>(i) >> 6] |= uint64_t{1} << (i & 63); }

 private:
  std::vector<uint64_t> words_;
};

template <typename Sym>
void bucketBounds(const Sym* text, int32_t n, std::vector<int32_t>& bkt, bool ends) {
  std::fill(bkt.begin(), bkt.end(), 0);
  for (int32_t i = 0; i < n; ++i) ++bkt[static_cast<size_t>(text[i])];
  int32_t sum = 0;
  for (int32_t& b : bkt) {
    sum += b;
    b = ends ? sum : sum - b;
  }
}

template <typename Sym>
void induce(const Sym* text, int32_t* sa, int32_t n, const TypeBits& t, std::vector<int32_t>& bkt) {
  bucketBounds(text, n, bkt, false);
  // The sentinel's predecessor, the last position, is L-type and comes first.
  sa[bkt[static_cast<size_t>(text[n - 1])]++] = n - 1;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t j = sa[i] - 1;
    if (j >= 0 && !t.s(j)) sa[bkt[static_cast<size_t>(text[j])]++] = j;
  }
  bucketBounds(text, n, bkt, true);
  for (int32_t i = n - 1; i >= 0; --i) {
    const int32_t j = sa[i] - 1;
    if (j >= 0 && t.s(j)) sa[--bkt[static_cast<size_t>(text[j])]] = j;
  }
}

template <typename Sym>
void sais(const Sym* text, int32_t* sa, int32_t n, int32_t alphabet) {
  if (n == 0) return;
  if (n == 1) {
    sa[0] = 0;
    return;
  }
  TypeBits t(static_cast<size_t>(n));
  for (int32_t i = n - 2; i >= 0; --i) {
    if (text[i] < text[i + 1] || (text[i] == text[i + 1] && t.s(i + 1))) t.setS(i);
  }
  auto isLms = [&](int32_t i) { return i > 0 && i < n && t.s(i) && !t.s(i - 1); };

  std::vector<int32_t> bkt(static_cast<size_t>(alphabet));
  bucketBounds(text, n, bkt, true);
  std::fill(sa, sa + n, -1);
  for (int32_t i = 1; i < n; ++i) {
    if (isLms(i)) sa[--bkt[static_cast<size_t>(text[i])]] = i;
  }
  induce(text, sa, n, t, bkt);

  // Compact the sorted LMS positions, then name their substrings.
  int32_t n1 = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (isLms(sa[i])) sa[n1++] = sa[i];
  }
  std::fill(sa + n1, sa + n, -1);
  int32_t names = 0;
  int32_t prev = -1;
  for (int32_t i = 0; i < n1; ++i) {
    const int32_t pos = sa[i];
    bool differ = prev < 0;
    for (int32_t d = 0; !differ; ++d) {
      if (pos + d == n || prev + d == n || text[pos + d] != text[prev + d] || t.s(pos + d) != t.s(prev + d)) {
        differ = true;
      } else if (d > 0 && (isLms(pos + d) || isLms(prev + d))) {
        break;
      }
    }
    if (differ) {
      ++names;
      prev = pos;
    }
    sa[n1 + pos / 2] = names - 1;
  }
  for (int32_t i = n - 1, j = n - 1; i >= n1; --i) {
    if (sa[i] >= 0) sa[j--] = sa[i];
  }

  // Order the LMS suffixes: by recursion, or directly when names are unique.
  int32_t* reduced = sa + n - n1;
  if (names < n1) {
    sais(reduced, sa, n1, names);
  } else {
    for (int32_t i = 0; i < n1; ++i) sa[reduced[i]] = i;
  }

  // Map ranks of the reduced string back to text positions and induce.
  for (int32_t i = 1, j = 0; i < n; ++i) {
    if (isLms(i)) reduced[j++] = i;
  }
  for (int32_t i = 0; i < n1; ++i) sa[i] = reduced[sa[i]];
  std::fill(sa + n1, sa + n, -1);
  bucketBounds(text, n, bkt, true);
  for (int32_t i = n1 - 1; i >= 0; --i) {
    const int32_t j = sa[i];
    sa[i] = -1;
    sa[--bkt[static_cast<size_t>(text[j])]] = j;
  }
  induce(text, sa, n, t, bkt);
}

}  // namespace

void buildSais(common::ByteView data, std::span<int32_t> out) {
  sais(data.data(), out.data(), static_cast<int32_t>(data.size()), 256);
}

}  // namespace suffixarray
