// The incrementally kept input index (see input_index.hpp).
#include "suffixarray/input_index.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace suffixarray {

void buildSuffixArray(common::ByteView data, std::span<int32_t> out) {
  if (data.size() < kSaisCrossover) {
    buildSais(data, out);
  } else {
    buildDivsufsort(data, out);
  }
}

bool InputIndex::useRebuild(size_t n, size_t tail) const noexcept {
  switch (fallback_) {
    case Fallback::Always:
      return true;
    case Fallback::Never:
      return false;
    case Fallback::Auto:
      break;
  }
  const auto logN = static_cast<size_t>(std::bit_width(n));
  return tail * logN > n;
}

void InputIndex::rebuild(common::ByteView text) {
  const size_t n = text.size();
  if (sa_.size() < n) sa_.resize(std::max(n, 2 * sa_.size()));
  if (isa_.size() < n) isa_.resize(sa_.size());
  buildSuffixArray(text, std::span<int32_t>(sa_).first(n));
  for (size_t k = 0; k < n; ++k) isa_[static_cast<size_t>(sa_[k])] = static_cast<int32_t>(k);
  len_ = n;
  index_ = Index(text, std::span<int32_t>(sa_).first(n));
  lastRebuilt_ = true;
}

void InputIndex::place(common::ByteView text, size_t u) {
  const size_t n = text.size();
  const size_t t = n - u;
  const size_t m = len_;
  const uint8_t* T = text.data();

  // The tail sorted by itself.
  if (tailSa_.size() < t) {
    tailSa_.resize(std::max(t, 2 * tailSa_.size()));
    tailRank_.resize(tailSa_.size());
    below_.resize(tailSa_.size());
  }
  buildSuffixArray(text.subspan(u), std::span<int32_t>(tailSa_).first(t));
  for (size_t j = 0; j < t; ++j) tailRank_[static_cast<size_t>(tailSa_[j])] = static_cast<int32_t>(j);

  // Slots of the current array whose positions are >= u (the unstable ones,
  // few), in slot order: the searches below step over them.
  const int32_t* sa = sa_.data();
  const int32_t* isa = isa_.data();
  const auto cut = static_cast<int32_t>(u);
  unstable_.clear();
  if ((m - u) * static_cast<size_t>(std::bit_width(m - u)) < m / 4) {
    for (size_t p = u; p < m; ++p) unstable_.push_back(isa[p]);
    std::sort(unstable_.begin(), unstable_.end());
  } else {
    // Many (a revert drops a whole piece): one pass finds them in order.
    for (size_t k = 0; k < m; ++k) {
      if (sa[k] >= cut) unstable_.push_back(static_cast<int32_t>(k));
    }
  }
  const auto isStable = [&](size_t k) noexcept { return sa[k] < cut; };

  const int32_t* rz = tailRank_.data();
  // K[q - u]: the first stable slot of the current array whose suffix is
  // greater than T[q:] (m when none), for q = n-1 down to u.
  int32_t* K = below_.data();
  for (size_t q = n; q-- > u;) {
    const uint8_t b = T[q];
    const bool lastByte = q + 1 == n;
    const int32_t restRank = lastByte ? 0 : rz[q + 1 - u];
    const int32_t nextRank = lastByte ? 0 : K[q + 1 - u];
    // T[p:] < T[q:] for a stable p?
    auto less = [&](int32_t p) noexcept {
      const uint8_t a = T[p];
      if (a != b) return a < b;
      if (lastByte) return false;
      if (static_cast<size_t>(p) + 1 == u) return rz[0] < restRank;
      return isa[p + 1] < nextRank;
    };
    size_t lo = 0, hi = m;
    while (lo < hi) {
      size_t mid = lo + (hi - lo) / 2;
      while (mid < hi && !isStable(mid)) ++mid;
      if (mid == hi) {
        hi = lo + (hi - lo) / 2;
        continue;
      }
      if (less(sa[mid])) lo = mid + 1;
      else hi = mid;
    }
    while (lo < m && !isStable(lo)) ++lo;
    K[q - u] = static_cast<int32_t>(lo);
  }

  // Merge: the stable entries in their order, each tail suffix (in Z order)
  // just before the slot K of its first greater stable suffix.
  if (scratch_.size() < n) scratch_.resize(std::max(n, 2 * scratch_.size()));
  // Growing the ranks may move them: the searches above are done with them.
  if (isa_.size() < n) isa_.resize(std::max(n, 2 * isa_.size()));
  int32_t* rank = isa_.data();
  int32_t* out = scratch_.data();
  size_t k = 0, from = 0, skip = 0;
  auto copyUpTo = [&](size_t to) noexcept {
    while (from < to) {
      // Up to the next unstable slot, a plain copy.
      const size_t stop = skip < unstable_.size() ? std::min(to, static_cast<size_t>(unstable_[skip])) : to;
      std::copy(sa + from, sa + stop, out + k);
      k += stop - from;
      from = stop;
      if (from == to) break;
      ++from;  // the unstable slot
      ++skip;
    }
  };
  for (size_t j = 0; j < t; ++j) {
    const size_t q = static_cast<size_t>(tailSa_[j]) + u;
    copyUpTo(static_cast<size_t>(K[q - u]));
    rank[q] = static_cast<int32_t>(k);  // tail ranks; only stable ones are read below
    out[k++] = static_cast<int32_t>(q);
  }
  copyUpTo(m);

  // Stable ranks: a stable entry moves from old slot r to r + shift(r),
  // shift(r) = tail suffixes placed before it - unstable slots before it, a
  // step function. Per group of kGroup slots: its shift at the group start,
  // and the steps inside it (few groups have any).
  const size_t groups = m / kGroup + 1;
  groups_.assign(groups + 1, Group{});
  steps_.clear();
  {
    // Steps in slot order: +1 before K for each tail suffix, -1 after each
    // unstable slot (it counts for the slots after it).
    size_t a = 0, b = 0;
    while (a < t || b < unstable_.size()) {
      const size_t ka = a < t ? static_cast<size_t>(K[static_cast<size_t>(tailSa_[a])]) : SIZE_MAX;
      const size_t kb = b < unstable_.size() ? static_cast<size_t>(unstable_[b]) + 1 : SIZE_MAX;
      if (ka <= kb) {
        steps_.push_back({static_cast<int32_t>(ka), 1});
        ++a;
      } else {
        steps_.push_back({static_cast<int32_t>(kb), -1});
        ++b;
      }
    }
    int32_t shift = 0;
    size_t e = 0;
    for (size_t g = 0; g < groups; ++g) {
      const auto first = static_cast<int32_t>(g * kGroup);
      while (e < steps_.size() && steps_[e].slot <= first) shift += steps_[e++].by;
      groups_[g] = {shift, static_cast<int32_t>(e)};
    }
    groups_[groups] = {shift, static_cast<int32_t>(steps_.size())};
  }
  const Group* gr = groups_.data();
  const Step* st = steps_.data();
  for (size_t p = 0; p < u; ++p) {
    const int32_t r = rank[p];
    const Group* g = gr + static_cast<size_t>(r) / kGroup;
    int32_t shift = g->shift;
    for (int32_t e = g->firstStep; e < g[1].firstStep && st[e].slot <= r; ++e) shift += st[e].by;
    rank[p] = r + shift;
  }
  std::swap(sa_, scratch_);
  len_ = n;
  index_ = Index(text, std::span<int32_t>(sa_).first(n));
  lastRebuilt_ = false;
}

void InputIndex::computeEll(common::ByteView text, int bound) {
  const size_t n = text.size();
  // Whether the last k bytes occur at another position.
  auto repeats = [&](size_t k) noexcept {
    if (k == 0) return true;
    const size_t pos = n - k;
    const size_t r = static_cast<size_t>(isa_[pos]);
    if (r + 1 >= n) return false;
    const size_t next = static_cast<size_t>(sa_[r + 1]);
    return n - next >= k && std::memcmp(text.data() + next, text.data() + pos, k) == 0;
  };
  size_t lo = 0, hi = std::min(static_cast<size_t>(std::max(bound, 0)), n == 0 ? 0 : n - 1);
  // Largest k in [lo, hi] that repeats (k = 0 always does).
  while (lo < hi) {
    const size_t mid = lo + (hi - lo + 1) / 2;
    if (repeats(mid)) lo = mid;
    else hi = mid - 1;
  }
  ell_ = static_cast<int>(lo);
}

void InputIndex::Append(common::ByteView text) {
  const size_t m = len_, n = text.size();
  prevLen_ = m;
  prevEll_ = ell_;
  canRevert_ = true;
  if (n == m) {
    index_ = Index(text, std::span<int32_t>(sa_).first(n));
    lastRebuilt_ = false;
    return;
  }
  const size_t u = m - static_cast<size_t>(ell_);
  if ((m == 0 && fallback_ != Fallback::Never) || useRebuild(n, n - u)) {
    rebuild(text);
  } else {
    place(text, u);
  }
  computeEll(text, ell_ + static_cast<int>(n - m));
}

bool InputIndex::Revert(common::ByteView text) {
  if (!canRevert_) return false;
  canRevert_ = false;
  const size_t m = prevLen_;
  if (len_ != m) {
    const size_t u = m - static_cast<size_t>(prevEll_);
    const common::ByteView x = text.first(m);
    if (m == 0) {
      len_ = 0;
      index_ = Index(x, std::span<int32_t>(sa_).first(0));
    } else if (useRebuild(m, m - u)) {
      rebuild(x);
    } else {
      place(x, u);
    }
  } else {
    index_ = Index(text.first(m), std::span<int32_t>(sa_).first(m));
  }
  ell_ = prevEll_;
  return true;
}

void InputIndex::Clear() noexcept {
  len_ = 0;
  ell_ = 0;
  canRevert_ = false;
  index_ = Index();
}

void InputIndex::attachWindows(int start, int shortSpan, int dynamicSpan) {
  const std::span<const int32_t> ranks = rank();
  short_.attachRanked(index_, ranks, start - shortSpan, start);
  dynamic_.attachRanked(index_, ranks, start - dynamicSpan, start);
}

}  // namespace suffixarray
