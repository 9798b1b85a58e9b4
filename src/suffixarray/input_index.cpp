// SPDX-License-Identifier: Apache-2.0
// The incrementally kept input index (see input_index.hpp).
#include "suffixarray/input_index.hpp"

#include "common/assert.hpp"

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

namespace {

// The tail-length rule: placing tail suffixes costs more than a rebuild.
bool longTail(size_t n, size_t tail) noexcept { return tail * static_cast<size_t>(std::bit_width(n)) > n; }

// Unstable slots the neighbour step looks past before it searches instead.
constexpr size_t kNeighbourSteps = 8;
// The shortest unstable part of X the flip rule tries to shrink.
constexpr size_t kFlipFrom = 64;
// A long tail gives up once its searches pass kGiveUpLead plus one in
// kGiveUpShare of its neighbour steps: searches cost a log2 n each, and
// sorting the tail costs about what they spare.
constexpr size_t kGiveUpLead = 64, kGiveUpShare = 16;

// The placement rule: a tail longer than a fifth of the text costs more to
// sort by itself and merge than a rebuild (measured on the updates of
// bench_fill sameTxs96, where the neighbour steps place nearly every tail
// suffix: placing costs 1.1-1.4 times a rebuild at a tail of a fifth to a
// third, 0.5 times at a twentieth).
bool overFifth(size_t n, size_t tail) noexcept { return 5 * tail > n; }

// The largest k <= bound for which holds(k), 0 when none does; holds must be
// monotone (true up to some k, false above), so doubling finds a k where it
// fails and halving closes in.
template <typename Holds>
size_t largestHolding(size_t bound, const Holds& holds) noexcept {
  size_t yes = 0, no = bound + 1;
  for (size_t k = 1; k <= bound; k *= 2) {
    if (!holds(k)) {
      no = k;
      break;
    }
    yes = k;
  }
  while (no - yes > 1) {
    const size_t mid = yes + (no - yes) / 2;
    (holds(mid) ? yes : no) = mid;
  }
  return yes;
}

}  // namespace

bool InputIndex::useRebuild(size_t n, size_t tail) const noexcept {
  switch (fallback_) {
    case Fallback::Always: return true;
    case Fallback::Never: return false;
    case Fallback::Auto: break;
  }
  return overFifth(n, tail);
}

size_t InputIndex::searchBudget(size_t n) const noexcept {
  return fallback_ == Fallback::Auto ? n / static_cast<size_t>(std::bit_width(n)) : SIZE_MAX;
}

void InputIndex::rebuild(common::ByteView text) {
  const size_t n = text.size();
  if (sa_.size() < n) sa_.resize(std::max(n, 2 * sa_.size()));
  if (isa_.size() < n) isa_.resize(sa_.size());
  buildSuffixArray(text, std::span<int32_t>(sa_).first(n));
  for (size_t k = 0; k < n; ++k) isa_[static_cast<size_t>(sa_[k])] = static_cast<int32_t>(k);
  len_ = n;
  exactFrom_ = 0;
  gramsLen_ = SIZE_MAX;
  // Dealt when an update first compares by them (an index rebuilt on every
  // update, as the estimates' is, never needs them).
  labelsValid_ = false;
  index_ = Index(text, std::span<int32_t>(sa_).first(n));
  lastRebuilt_ = true;
}

void InputIndex::materializeRanks() noexcept {
  if (exactFrom_ == 0) return;
  for (size_t k = 0; k < len_; ++k) isa_[static_cast<size_t>(sa_[k])] = static_cast<int32_t>(k);
  exactFrom_ = 0;
}

void InputIndex::relabel() noexcept {
  if (label_.size() < len_) label_.resize(std::max(len_, 2 * label_.size()));
  // Labels stay in [spacing, len * spacing], below the "none above" value
  // UINT64_MAX.
  const uint64_t spacing = (UINT64_MAX - 1) / (static_cast<uint64_t>(len_) + 1);
  for (size_t k = 0; k < len_; ++k) label_[static_cast<size_t>(sa_[k])] = (k + 1) * spacing;
  labelsValid_ = true;
}

void InputIndex::countGrams(common::ByteView text, size_t len) {
  gramCount_.assign(kGrams, 0);
  firstCount_.assign(256, 0);
  addGrams(text, 0, len > 0 ? len - 1 : 0, 1);
  gramsLen_ = len;
}

void InputIndex::addGrams(common::ByteView bytes, size_t from, size_t to, int32_t by) noexcept {
  const auto delta = static_cast<uint32_t>(by);
  for (size_t p = from; p < to; ++p) {
    gramCount_[static_cast<size_t>(bytes[p]) << 8 | bytes[p + 1]] += delta;
    firstCount_[bytes[p]] += delta;
  }
}

bool InputIndex::place(common::ByteView text, size_t u, bool byGrams) {
  // The stable part lies inside the indexed text, which text extends or
  // shortens (a revert).
  BLOB_ASSERT(u <= len_ && u <= text.size() && static_cast<int64_t>(text.size()) <= maxData32);
  const size_t m = len_, n = text.size();
  findUnstable(u);
  // The neighbour steps read old ranks; with many tail suffixes, making all
  // of them exact (one pass) costs less than the searches it spares.
  if (exactFrom_ > 0 && longTail(m, 4 * (n - u))) materializeRanks();
  sizeTail(n - u);
  // Nothing the index answers from has changed yet: a rebuild may still
  // take over. Where the tail-length rule would rebuild, the searches give
  // up early once they outnumber the neighbour steps.
  if (!searchStable(text, u, m, byGrams, searchBudget(n), fallback_ == Fallback::Auto && longTail(n, n - u))) {
    return false;
  }
  sortTail(text, u);
  merge(u, m, n);
  labelTail(u);
  keepRecentRanks(u, m, text.size());
  index_ = Index(text, std::span<int32_t>(sa_).first(text.size()));
  lastRebuilt_ = false;
  return true;
}

void InputIndex::sizeTail(size_t t) {
  if (tailSa_.size() < t) {
    tailSa_.resize(std::max(t, 2 * tailSa_.size()));
    afterFirst_.resize(tailSa_.size());
    below_.resize(tailSa_.size());
  }
}

void InputIndex::compareFirst(common::ByteView text, size_t u) noexcept {
  const size_t t = text.size() - u;
  // Z-function of the tail Z (in tailSa_, which sortTail fills later):
  // z[i] = the longest common prefix of Z and Z[i:]. Z[i:] is above Z when
  // it differs before its end and its byte there is the greater one.
  const uint8_t* Z = text.data() + u;
  int32_t* z = tailSa_.data();
  uint8_t* after = afterFirst_.data();
  if (t > 0) after[0] = 0;
  size_t l = 0, r = 0;  // the rightmost match box [l, r) seen
  for (size_t i = 1; i < t; ++i) {
    size_t len = i < r ? std::min(r - i, static_cast<size_t>(z[i - l])) : 0;
    while (i + len < t && Z[len] == Z[i + len]) ++len;
    z[i] = static_cast<int32_t>(len);
    if (i + len > r) {
      l = i;
      r = i + len;
    }
    after[i] = i + len < t && Z[len] < Z[i + len] ? 1 : 0;
  }
}

void InputIndex::sortTail(common::ByteView text, size_t u) {
  // The tail sorted by itself (sizeTail sized the buffers).
  buildSuffixArray(text.subspan(u), std::span<int32_t>(tailSa_).first(text.size() - u));
}

void InputIndex::findUnstable(size_t u) {
  const size_t m = len_;
  // Slots of the current array whose positions are >= u (the unstable ones,
  // few), in slot order: the searches below step over them.
  // The unstable positions [u, m) were the tail of an earlier update (or of
  // the last one, for a revert), so their ranks are exact; a caller that
  // made them stale is covered here.
  if (exactFrom_ > u) materializeRanks();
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
}

bool InputIndex::searchStable(common::ByteView text, size_t u, size_t m, bool byGrams, size_t budget,
                              bool giveUp) noexcept {
  const size_t n = text.size();
  const uint8_t* T = text.data();
  if (!labelsValid_) relabel();
  const int32_t* sa = sa_.data();
  const int32_t* isa = isa_.data();
  const uint64_t* label = label_.data();
  const auto cut = static_cast<int32_t>(u);
  const auto isStable = [&](size_t k) noexcept { return sa[k] < cut; };

  // Slots of suffixes of X = T[0, m) starting with byte b: firstBelow[b]
  // of them start with a smaller one.
  uint32_t firstBelow[257];
  byGrams = byGrams && m > 0 && gramsLen_ == m;
  if (byGrams) {
    firstBelow[0] = 0;
    const uint8_t lastX = T[m - 1];
    for (size_t b = 0; b < 256; ++b) {
      firstBelow[b + 1] = firstBelow[b] + firstCount_[b] + (b == lastX ? 1 : 0);
    }
  }
  const uint32_t* grams = gramCount_.data();
  const uint8_t* after = afterFirst_.data();
  size_t neighbours = 0, searches = 0;
  // T[u:] < T[j:] for u < j < n: compared byte by byte while that stays
  // cheap, then read from compareFirst's table (all of it in O(n - u)).
  bool tabled = false;
  size_t compared = 0;
  const auto uBelowAt = [&](size_t j) noexcept {
    if (tabled) return after[j - u] != 0;
    const size_t most = n - j;
    size_t len = 0;
    while (len < most && T[u + len] == T[j + len]) ++len;
    compared += len + 1;
    if (compared > n - u) {
      compareFirst(text, u);
      tabled = true;
    }
    return len < most && T[u + len] < T[j + len];
  };
  // K[q - u]: the first stable slot of the current array whose suffix is
  // greater than T[q:] (m when none), for q = n-1 down to u.
  int32_t* K = below_.data();
  for (size_t q = n; q-- > u;) {
    const uint8_t b = T[q];
    const bool lastByte = q + 1 == n;
    // T[u:] < T[q+1:] (the rest of the stable suffix T[u-1:] against ours),
    // asked only where T[u-1] = b, at most once.
    int uBelowKnown = -1;
    const auto uBelow = [&]() noexcept {
      if (uBelowKnown < 0) uBelowKnown = uBelowAt(q + 1) ? 1 : 0;
      return uBelowKnown == 1;
    };
    // The label of the first stable suffix above T[q+1:] (none: above all).
    const int32_t nextSlot = lastByte ? 0 : K[q + 1 - u];
    const uint64_t nextLabel =
        lastByte || static_cast<size_t>(nextSlot) == m ? UINT64_MAX : label[static_cast<size_t>(sa[nextSlot])];
    // T[p:] < T[q:] for a stable p?
    auto less = [&](int32_t p) noexcept {
      const uint8_t a = T[p];
      if (a != b) return a < b;
      if (lastByte) return false;
      if (static_cast<size_t>(p) + 1 == u) return uBelow();
      return label[p + 1] < nextLabel;
    };
    // The same where the first bytes are known equal.
    auto lessRest = [&](int32_t p) noexcept {
      if (static_cast<size_t>(p) + 1 == u) return uBelow();
      return label[p + 1] < nextLabel;
    };
    // First stable slot in [lo, hi) above T[q:] (hi when none).
    auto search = [&](size_t lo, size_t hi, const auto& below) noexcept {
      while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        while (mid < hi && !isStable(mid)) ++mid;
        if (mid == hi) {
          hi = lo + (hi - lo) / 2;
          continue;
        }
        if (below(sa[mid]))
          lo = mid + 1;
        else
          hi = mid;
      }
      return lo;
    };
    // A stable neighbour of T[q+1:] preceded by b gives T[q:]'s place at
    // once (see the file comment): its successor p + 1 (the first stable
    // suffix above T[q+1:]) makes T[p:] the first stable one above T[q:];
    // its predecessor p' + 1 (the last stable one below) makes T[p':] the
    // last one below. The only other stable suffix starting with b whose
    // rest is not stable, T[u - 1:] (rest T[u:]), must lie on the far side
    // of T[q+1:]. Needs the old rank of p or p'.
    if (!lastByte && u > 0) {
      const bool bBefore = T[u - 1] == b;
      if (static_cast<size_t>(nextSlot) < m && !(bBefore && !uBelow())) {
        const auto p = static_cast<size_t>(sa[nextSlot]);
        if (p > 0 && T[p - 1] == b && p - 1 >= exactFrom_) {
          K[q - u] = isa[p - 1];
          ++neighbours;
          continue;
        }
      }
      if (!(bBefore && uBelow())) {
        size_t j = static_cast<size_t>(nextSlot), steps = 0;
        while (j > 0 && !isStable(j - 1) && steps < kNeighbourSteps) {
          --j;
          ++steps;
        }
        if (j > 0 && isStable(j - 1)) {
          const auto p = static_cast<size_t>(sa[j - 1]);
          if (p > 0 && T[p - 1] == b && p - 1 >= exactFrom_) {
            size_t lo = static_cast<size_t>(isa[p - 1]) + 1;
            while (lo < m && !isStable(lo)) ++lo;
            K[q - u] = static_cast<int32_t>(lo);
            ++neighbours;
            continue;
          }
        }
      }
    }
    if (searches++ == budget || (giveUp && searches > neighbours / kGiveUpShare + kGiveUpLead)) return false;
    size_t lo = 0;
    if (byGrams && !lastByte) {
      // Slots of X in order: first bytes below b, then the one-byte suffix
      // X[m-1] when its byte is b, then b x for x = 0, 1, ..., so the block
      // of b b2 is [below + lastIsB, that + its count); slots before it hold
      // smaller suffixes, slots after it greater ones. X[m-1]'s suffix in T
      // continues with T[m] and may sort anywhere among b's: when it is
      // unstable the searches step over its slot; when it is stable (u = m)
      // the range runs from its slot through the block of b b2 (the stable
      // slots are in T's order, so one search over them finds the place).
      const uint8_t b2 = T[q + 1];
      const size_t row = static_cast<size_t>(b) << 8;
      size_t below = firstBelow[b];
      for (size_t x = 0; x < b2; ++x) below += grams[row | x];
      const size_t lastIsB = T[m - 1] == b ? 1 : 0;
      if (lastIsB != 0 && u == m) {
        lo = search(firstBelow[b], below + 1 + grams[row | b2], less);
      } else {
        lo = search(below + lastIsB, below + lastIsB + grams[row | b2], lessRest);
      }
    } else {
      lo = search(0, m, less);
    }
    while (lo < m && !isStable(lo)) ++lo;
    K[q - u] = static_cast<int32_t>(lo);
  }
  return true;
}

void InputIndex::merge(size_t u, size_t m, size_t n) {
  const size_t t = n - u;
  const int32_t* sa = sa_.data();
  int32_t* K = below_.data();
  // Merge: the stable entries in their order, each tail suffix (in Z order)
  // just before the slot K of its first greater stable suffix. Tail suffixes
  // with the same K form a run between two stable neighbours.
  if (scratch_.size() < n) scratch_.resize(std::max(n, 2 * scratch_.size()));
  // Growing the ranks and labels may move them: the searches above are done.
  if (isa_.size() < n) isa_.resize(std::max(n, 2 * isa_.size()));
  if (label_.size() < n) label_.resize(std::max(n, 2 * label_.size()));
  int32_t* rank = isa_.data();
  uint64_t* labels = label_.data();
  int32_t* out = scratch_.data();
  size_t k = 0, from = 0, skip = 0;
  int64_t lastStable = -1;  // position of the last stable entry copied
  auto copyUpTo = [&](size_t to) noexcept {
    while (from < to) {
      // Up to the next unstable slot, a plain copy.
      const size_t stop = skip < unstable_.size() ? std::min(to, static_cast<size_t>(unstable_[skip])) : to;
      std::copy(sa + from, sa + stop, out + k);
      k += stop - from;
      if (stop > from) lastStable = sa[stop - 1];
      from = stop;
      if (from == to) break;
      ++from;  // the unstable slot
      ++skip;
    }
  };
  runs_.clear();
  size_t runK = SIZE_MAX;
  for (size_t j = 0; j < t; ++j) {
    const size_t q = static_cast<size_t>(tailSa_[j]) + u;
    const auto kq = static_cast<size_t>(K[q - u]);
    copyUpTo(kq);
    if (kq != runK) {
      runK = kq;
      const uint64_t lo = lastStable >= 0 ? labels[static_cast<size_t>(lastStable)] : 0;
      const uint64_t hi = kq < m ? labels[static_cast<size_t>(sa[kq])] : UINT64_MAX;
      runs_.push_back({lo, hi, static_cast<int32_t>(j), 0});
    }
    ++runs_.back().count;
    rank[q] = static_cast<int32_t>(k);
    out[k++] = static_cast<int32_t>(q);
  }
  copyUpTo(m);
  std::swap(sa_, scratch_);
  len_ = n;
}

void InputIndex::labelTail(size_t u) {
  uint64_t* labels = label_.data();
  // Tail labels: c suffixes inside the gap (lo, hi) at lo + (i + 1) * (hi -
  // lo) / (c + 1), strictly increasing and inside when hi - lo > c.
  bool narrow = false;
  for (const Run& r : runs_) {
    const uint64_t gap = r.hi - r.lo;
    if (gap <= static_cast<uint64_t>(r.count)) {
      narrow = true;
      break;
    }
    // floor(gap * (i + 1) / (c + 1)) without overflow: gap = whole * (c + 1)
    // + part.
    const auto parts = static_cast<uint64_t>(r.count) + 1;
    const uint64_t whole = gap / parts, part = gap % parts;
    for (int32_t i = 0; i < r.count; ++i) {
      const auto i1 = static_cast<uint64_t>(i) + 1;
      labels[static_cast<size_t>(tailSa_[static_cast<size_t>(r.first) + static_cast<size_t>(i)]) + u] =
          r.lo + whole * i1 + part * i1 / parts;
    }
  }
  if (narrow) relabel();
}

void InputIndex::keepRecentRanks(size_t u, size_t m, size_t n) {
  const size_t t = n - u;
  int32_t* rank = isa_.data();
  const int32_t* K = below_.data();
  // Stable ranks still exact and wanted: positions [lo, u), lo at most
  // kExactRecent before the write start (the shorter text's end). A stable
  // entry moves from old slot r to r + shift(r), shift(r) = tail suffixes
  // placed before it - unstable slots before it, a step function. Per group
  // of kGroup slots: its shift at the group start, and the steps inside it
  // (few groups have any).
  const size_t shorter = std::min(m, n);
  const size_t lo = std::max(exactFrom_, shorter > kExactRecent ? shorter - kExactRecent : 0);
  if (lo < u) {
    const size_t groups = m / kGroup + 1;
    groups_.assign(groups + 1, Group{});
    steps_.clear();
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
    const Group* gr = groups_.data();
    const Step* st = steps_.data();
    for (size_t p = lo; p < u; ++p) {
      const int32_t r = rank[p];
      const Group* g = gr + static_cast<size_t>(r) / kGroup;
      int32_t sh = g->shift;
      for (int32_t x = g->firstStep; x < g[1].firstStep && st[x].slot <= r; ++x) sh += st[x].by;
      rank[p] = r + sh;
    }
  }
  exactFrom_ = std::min(lo, u);
}

void InputIndex::computeEll(common::ByteView text, int bound, size_t known, size_t knownAt) {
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
  size_t hi = std::min(static_cast<size_t>(std::max(bound, 0)), n == 0 ? 0 : n - 1);
  size_t lo = std::min(known, hi);
  // The probes read the ranks of positions from n - hi on.
  if (lo < hi && n - hi < exactFrom_) materializeRanks();
  // Largest k in [lo, hi] that repeats (k <= known always does).
  while (lo < hi) {
    const size_t mid = lo + (hi - lo + 1) / 2;
    if (repeats(mid))
      lo = mid;
    else
      hi = mid - 1;
  }
  ell_ = static_cast<int>(lo);
  // Another start of the last ell bytes: the known one, or the next slot's
  // (repeats(lo) held, on an exact rank).
  if (lo > 0 && lo == known) {
    ellAt_ = knownAt;
  } else {
    ellAt_ = lo > 0 ? static_cast<size_t>(sa_[static_cast<size_t>(isa_[n - lo]) + 1]) : 0;
  }
}

size_t InputIndex::periodicStable(common::ByteView text) {
  const size_t m = len_, n = text.size();
  const uint8_t* T = text.data();
  // The run of the indexed text, continued by the new bytes? (It holds a
  // whole period of the indexed text, so every byte compared is there.)
  if (period_ != 0 && m < runStart_ + period_) period_ = 0;
  if (period_ != 0) {
    for (size_t i = m; i < n; ++i) {
      if (T[i] != T[i - period_]) {
        period_ = 0;
        break;
      }
    }
  }
  // Else a candidate from ell's other occurrence, tried only where the
  // general tail is long (the try costs a scan of the run and of a period),
  // or always when updates never rebuild (tests).
  if (period_ == 0 && ell_ > 0 && ellAt_ + static_cast<size_t>(ell_) < m &&
      (fallback_ == Fallback::Never || longTail(n, n - (m - static_cast<size_t>(ell_))))) {
    size_t p = m - static_cast<size_t>(ell_) - ellAt_;
    const auto runFrom = [&](size_t q) noexcept {
      size_t i = n - q;
      while (i > 0 && T[i - 1] == T[i - 1 + q]) --i;
      return i;
    };
    size_t s = runFrom(p);
    // The rule needs a whole period inside the indexed text; until then the
    // run is looked for again by the next update.
    if (m >= s + p) {
      // The root T[s, s + p) may be a power of a shorter word: its smallest
      // period then divides p (prefix function of the root).
      if (border_.size() < p) border_.resize(p);
      int32_t* pi = border_.data();
      pi[0] = 0;
      for (size_t i = 1; i < p; ++i) {
        auto k = static_cast<size_t>(pi[i - 1]);
        while (k > 0 && T[s + i] != T[s + k]) k = static_cast<size_t>(pi[k - 1]);
        if (T[s + i] == T[s + k]) ++k;
        pi[i] = static_cast<int32_t>(k);
      }
      const size_t p0 = p - static_cast<size_t>(pi[p - 1]);
      if (p0 < p && p % p0 == 0) {
        p = p0;
        s = runFrom(p);
      }
      period_ = p;
      runStart_ = s;
    }
  }
  if (period_ == 0 || m < runStart_ + period_) return 0;
  // Where the general tail is short the rule gains little for its scan.
  if (fallback_ != Fallback::Never && !longTail(n, n - (m - static_cast<size_t>(ell_)))) return 0;
  return m - otherOccurrence(text);
}

size_t InputIndex::otherOccurrence(common::ByteView text) noexcept {
  const size_t m = len_, P = period_, s = runStart_;
  const uint8_t* T = text.data();
  const int32_t* sa = sa_.data();
  // The suffixes of X that start with w = X[m - k, m) are the slots from
  // that of X[m - k:] (w itself, the smallest of them) on. The good
  // occurrences of w end at m - jP, j >= 1, and start at >= s: there are
  // c(k) = (m - k - s) / P of them. So w has a bad occurrence exactly when
  // the slot c(k) + 1 after its own still starts with w.
  const auto bad = [&](size_t k) noexcept {
    const size_t pos = m - k;
    // The probes read ranks near the end, which the last update kept exact.
    if (pos < exactFrom_) materializeRanks();
    const auto slot = static_cast<size_t>(isa_[pos]);
    const size_t good = pos >= s ? (pos - s) / P : 0;
    const size_t next = slot + 1 + good;
    if (next >= m) return false;
    const auto p = static_cast<size_t>(sa[next]);
    return m - p >= k && std::memcmp(T + p, T + pos, k) == 0;
  };
  // Having a bad occurrence is monotone in k, and false above ell(X): the
  // largest k that has one, by doubling then halving.
  return largestHolding(static_cast<size_t>(ell_), bad);
}

bool InputIndex::newBytesRepeat(common::ByteView text) const noexcept {
  const size_t m = len_, n = text.size();
  const uint8_t* T = text.data();
  const int32_t* sa = sa_.data();
  constexpr size_t kSamples = 32, kBytes = 32, kFound = 28;
  if (n - m < 2 * kBytes) return true;
  // Whether T[q, q + kBytes) occurs in X, by binary search over X's array.
  const auto occurs = [&](size_t q) noexcept {
    size_t lo = 0, hi = m;
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      const auto p = static_cast<size_t>(sa[mid]);
      const size_t len = std::min(kBytes, m - p);
      const int c = std::memcmp(T + p, T + q, len);
      if (c < 0 || (c == 0 && len < kBytes))
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo == m) return false;
    const auto p = static_cast<size_t>(sa[lo]);
    return m - p >= kBytes && std::memcmp(T + p, T + q, kBytes) == 0;
  };
  size_t found = 0;
  const size_t span = n - m - kBytes;
  for (size_t i = 0; i < kSamples; ++i) found += occurs(m + span * i / kSamples) ? 1 : 0;
  return found >= kFound;
}

size_t InputIndex::flipStable(common::ByteView text, size_t bound) {
  const size_t m = len_, n = text.size(), y = n - m;
  const uint8_t* T = text.data();
  // The suffixes of X that start with s = X[m - k, m) are the slots from
  // that of X[m - k:] (s itself) on, in the order of what follows s. When
  // some occurrence of s flips, the smallest other one (the next slot)
  // flips or ends after m - y: one that ends by m - y and does not flip is
  // followed in X by Y or more, while one that flips is followed by less
  // than Y, or (ending after m - y) by less than or a prefix of Y. So k
  // flips when the next slot holds s and flips or ends after m - y (taken as
  // flipping). That test holds for every k that flips; having an occurrence
  // that flips is monotone in k; so doubling then halving ends at or above
  // the largest k that flips.
  const auto flips = [&](size_t k) noexcept {
    const size_t pos = m - k;
    if (pos < exactFrom_) materializeRanks();
    const auto slot = static_cast<size_t>(isa_[pos]);
    if (slot + 1 >= m) return false;
    const auto p = static_cast<size_t>(sa_[slot + 1]);
    if (m - p < k || std::memcmp(T + p, T + pos, k) != 0) return false;
    return p + k > m - y || std::memcmp(T + p + k, T + m, y) < 0;
  };
  return m - largestHolding(bound, flips);
}

void InputIndex::Append(common::ByteView text) {
  const size_t m = len_, n = text.size();
  prevLen_ = m;
  prevEll_ = ell_;
  prevPeriod_ = period_;
  prevRunStart_ = runStart_;
  prevEllAt_ = ellAt_;
  canRevert_ = true;
  if (n == m) {
    index_ = Index(text, std::span<int32_t>(sa_).first(n));
    lastRebuilt_ = false;
    undoGrams_ = false;
    return;
  }
  size_t u = std::max(m - static_cast<size_t>(ell_), periodicStable(text));
  // Only the occurrences whose order flips count (the test costs a few
  // comparisons of up to m - u bytes, far less than placing those suffixes).
  if (m - u >= (fallback_ == Fallback::Never ? 1 : kFlipFrom)) u = std::max(u, flipStable(text, m - u));
  prevU_ = u;
  undoGrams_ = false;
  bool placed = false;
  // Where the tail-length rule would rebuild, the neighbour steps must place
  // nearly all of the tail: new bytes that mostly repeat X.
  const bool tryLong = fallback_ != Fallback::Auto || !longTail(n, n - u) || newBytesRepeat(text);
  if (!((m == 0 && fallback_ != Fallback::Never) || useRebuild(n, n - u)) && tryLong) {
    if (gramsLen_ != m) countGrams(text, m);
    placed = place(text, u, true);
    if (placed && gramsLen_ == m) {
      // The grams at m-1 .. n-2 are new; keep their bytes for Revert.
      const size_t from = m > 0 ? m - 1 : 0;
      addGrams(text, from, n - 1, 1);
      gramsLen_ = n;
      undoBytes_.assign(text.begin() + static_cast<std::ptrdiff_t>(from), text.end());
      undoGrams_ = true;
    }
  }
  if (!placed) {
    rebuild(text);
    gramsLen_ = SIZE_MAX;
  }
  // A periodic end repeats its last n - runStart - period bytes one period
  // earlier, at runStart: ell is at least that (and the probes below it,
  // whose ranks may be stale, are not needed).
  const bool periodic = period_ != 0 && n > runStart_ + period_;
  computeEll(text, ell_ + static_cast<int>(n - m), periodic ? n - runStart_ - period_ : 0, runStart_);
}

bool InputIndex::Revert(common::ByteView text) {
  if (!canRevert_) return false;
  canRevert_ = false;
  const size_t m = prevLen_;
  if (len_ != m) {
    const size_t u = prevU_;
    const common::ByteView x = text.first(m);
    const size_t before = len_;
    if (m == 0) {
      len_ = 0;
      exactFrom_ = 0;
      index_ = Index(x, std::span<int32_t>(sa_).first(0));
    } else if (useRebuild(m, m - u) || !place(x, u, false)) {
      rebuild(x);
    }
    // The grams the last Append counted leave with its bytes.
    if (undoGrams_ && gramsLen_ == before) {
      addGrams(undoBytes_, 0, undoBytes_.size() - 1, -1);
      gramsLen_ = m;
    } else {
      gramsLen_ = SIZE_MAX;
    }
    undoGrams_ = false;
  } else {
    index_ = Index(text.first(m), std::span<int32_t>(sa_).first(m));
  }
  ell_ = prevEll_;
  period_ = prevPeriod_;
  runStart_ = prevRunStart_;
  ellAt_ = prevEllAt_;
  return true;
}

void InputIndex::Clear() noexcept {
  len_ = 0;
  labelsValid_ = false;
  exactFrom_ = 0;
  gramsLen_ = SIZE_MAX;
  undoGrams_ = false;
  ell_ = 0;
  period_ = 0;
  canRevert_ = false;
  index_ = Index();
}

namespace {

// The lowest position whose rank a window over n positions reads when it is
// attached at [start - span, start) (Window::attachRanked) and then slid
// forward to [i - span, i) for i up to n: the attach marks [s, e) or clears
// [0, s) and [e, n); sliding clears positions from s on and marks from e on.
size_t lowestRankRead(int n, int start, int span) noexcept {
  const int e = std::clamp(start, 0, n), s = std::clamp(start - span, 0, e);
  if (e - s <= n / 2) return static_cast<size_t>(s);
  if (s > 0) return 0;
  // Marked by filling: the slide clears from position 0 once it starts moving.
  return n > span ? 0 : static_cast<size_t>(e);
}

}  // namespace

void InputIndex::attachWindows(int start, int shortSpan, int dynamicSpan) {
  const int n = static_cast<int>(len_);
  if (std::min(lowestRankRead(n, start, shortSpan), lowestRankRead(n, start, dynamicSpan)) < exactFrom_) {
    materializeRanks();
  }
  const std::span<const int32_t> ranks = std::span<const int32_t>(isa_).first(len_);
  short_.attachRanked(index_, ranks, start - shortSpan, start);
  dynamic_.attachRanked(index_, ranks, start - dynamicSpan, start);
}

}  // namespace suffixarray
