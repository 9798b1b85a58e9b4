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
  const uint8_t* T = text.data();

  // The tail sorted by itself.
  if (tailSa_.size() < t) {
    tailSa_.resize(std::max(t, 2 * tailSa_.size()));
    tailRank_.resize(tailSa_.size());
    below_.resize(tailSa_.size());
  }
  buildSuffixArray(text.subspan(u), std::span<int32_t>(tailSa_).first(t));
  for (size_t j = 0; j < t; ++j) tailRank_[static_cast<size_t>(tailSa_[j])] = static_cast<int32_t>(j);

  // The stable suffixes in order: entries of the current array below u.
  if (scratch_.size() < std::max(n, len_)) scratch_.resize(std::max(std::max(n, len_), 2 * scratch_.size()));
  int32_t* S = scratch_.data();
  size_t nbS = 0;
  const auto cut = static_cast<int32_t>(u);
  for (size_t k = 0; k < len_; ++k) {
    const int32_t p = sa_[k];
    S[nbS] = p;
    nbS += p < cut;
  }
  const int32_t* isa = isa_.data();
  const int32_t* rz = tailRank_.data();
  int32_t* J = below_.data();

  // J(q) for q = n-1 down to u.
  for (size_t q = n; q-- > u;) {
    const uint8_t b = T[q];
    const bool lastByte = q + 1 == n;
    const int32_t restRank = lastByte ? 0 : rz[q + 1 - u];
    const size_t jNext = lastByte ? 0 : static_cast<size_t>(J[q + 1 - u]);
    const int32_t nextRank = jNext < nbS ? isa[S[jNext]] : INT32_MAX;
    // T[p:] < T[q:] for p = S[k]?
    auto less = [&](int32_t p) noexcept {
      const uint8_t a = T[p];
      if (a != b) return a < b;
      if (lastByte) return false;
      if (static_cast<size_t>(p) + 1 == u) return rz[0] < restRank;
      return isa[p + 1] < nextRank;
    };
    size_t lo = 0, hi = nbS;
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (less(S[mid])) lo = mid + 1;
      else hi = mid;
    }
    J[q - u] = static_cast<int32_t>(lo);
  }

  // Merge into the array (S lives in scratch_, so sa_ can be overwritten).
  if (sa_.size() < n) sa_.resize(std::max(n, 2 * sa_.size()));
  if (isa_.size() < n) isa_.resize(sa_.size());
  int32_t* out = sa_.data();
  size_t k = 0, s = 0;
  for (size_t j = 0; j < t; ++j) {
    const size_t q = static_cast<size_t>(tailSa_[j]) + u;
    const size_t upTo = static_cast<size_t>(J[q - u]);
    while (s < upTo) out[k++] = S[s++];
    out[k++] = static_cast<int32_t>(q);
  }
  while (s < nbS) out[k++] = S[s++];
  for (size_t r = 0; r < n; ++r) isa_[static_cast<size_t>(out[r])] = static_cast<int32_t>(r);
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
