// SPDX-License-Identifier: Apache-2.0
// Suffix automata and the match lengths read off them (see automaton.hpp).
#include "lzss/automaton.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace lzss {

namespace {

// out[i] = min(cap, E - i) for the last E <= n with E - ends[E] <= i, where
// E - ends[E] never decreases (see the header).
void sweep(std::span<const int32_t> ends, int cap, std::span<uint16_t> out) noexcept {
  const size_t n = out.size();
  size_t e = 0;
  for (size_t i = 0; i < n; ++i) {
    while (e < n && e + 1 - static_cast<size_t>(ends[e + 1]) <= i) ++e;
    out[i] = static_cast<uint16_t>(std::min<size_t>(static_cast<size_t>(cap), e - i));
  }
}

}  // namespace

void SuffixAutomaton::Clear(size_t capacity) {
  // At most 2n - 1 states besides the start and 3n - 4 transitions.
  const size_t states = 2 * capacity + 2;
  if (states_.size() < states) states_.resize(states);
  size_t slots = 16;
  shift_ = 28;
  // Filled at most three quarters (about half, as texts go).
  while (3 * slots < 4 * (3 * capacity + 4)) {
    slots *= 2;
    --shift_;
  }
  // Empty again what the last text filled; the table only grows.
  for (const uint32_t k : used_) slots_[k].key = 0;
  used_.clear();
  used_.reserve(3 * capacity + 4);
  if (slots_.size() < slots) slots_.resize(slots, Slot{0, 0});
  if (nextOfState_.size() < slots) nextOfState_.resize(slots);
  mask_ = static_cast<uint32_t>(slots - 1);
  states_[0] = State{0, -1, -1};
  nbStates_ = 1;
  root_.fill(-1);
  last_ = 0;
}

void SuffixAutomaton::addEdge(int32_t s, uint8_t c, int32_t to) noexcept {
  if (s == 0) {
    root_[c] = to;
    return;
  }
  insertAt(probe(keyOf(s, c)), s, c, to);
}

int32_t SuffixAutomaton::Extend(uint8_t c) {
  State* st = states_.data();
  const int32_t cur = nbStates_++;
  st[cur] = State{st[last_].len + 1, -1, -1};
  int32_t p = last_;
  last_ = cur;
  // The previous last state (the whole text) has no transitions.
  int32_t q = -1;
  if (p == 0) {
    root_[c] = cur;
    p = -1;
  } else {
    insertAt(probe(keyOf(p, c)), p, c, cur);
    p = st[p].link;
  }
  while (p > 0) {
    const uint32_t key = keyOf(p, c);
    const uint32_t k = probe(key);
    if (slots_[k].key != 0) {
      q = slots_[k].to;
      break;
    }
    insertAt(k, p, c, cur);
    p = st[p].link;
  }
  if (p == 0) {
    q = root_[c];
    if (q < 0) {
      root_[c] = cur;
      p = -1;
    }
  }
  if (p < 0) {
    st[cur].link = 0;
    return 0;
  }
  if (st[p].len + 1 == st[q].len) {
    st[cur].link = q;
    return st[q].len;
  }
  // q also holds longer strings: split off the part of length <= len(p) + 1.
  const int32_t clone = nbStates_++;
  st[clone] = State{st[p].len + 1, st[q].link, -1};
  for (int32_t k = st[q].first; k >= 0; k = nextOfState_[static_cast<size_t>(k)]) {
    const Slot x = slots_[static_cast<size_t>(k)];
    addEdge(clone, static_cast<uint8_t>(x.key & 0xFF), x.to);
  }
  while (p >= 0) {
    if (p == 0) {
      if (root_[c] != q) break;
      root_[c] = clone;
    } else {
      Slot& x = slots_[probe(keyOf(p, c))];
      if (x.key == 0 || x.to != q) break;
      x.to = clone;
    }
    p = st[p].link;
  }
  st[q].link = clone;
  st[cur].link = clone;
  return st[clone].len;
}

DictMatcher::DictMatcher(common::ByteView dict) {
  SuffixAutomaton a;
  a.Clear(dict.size());
  for (const uint8_t c : dict) a.Extend(c);
  root_ = a.root_;
  const auto states = static_cast<size_t>(a.nbStates_);
  // Each state's transitions side by side: count, place, then order each
  // state's few by byte.
  states_.resize(states + 1);
  uint32_t total = 0;
  for (size_t s = 0; s < states; ++s) {
    const SuffixAutomaton::State& from = a.states_[s];
    states_[s] = State{from.len, from.link, total};
    for (int32_t k = from.first; k >= 0; k = a.nextOfState_[static_cast<size_t>(k)]) ++total;
  }
  states_[states] = State{0, -1, total};
  edges_.resize(total);
  for (size_t s = 0; s < states; ++s) {
    Edge* e = edges_.data() + states_[s].first;
    size_t m = 0;
    for (int32_t k = a.states_[s].first; k >= 0; k = a.nextOfState_[static_cast<size_t>(k)]) {
      const SuffixAutomaton::Slot& x = a.slots_[static_cast<size_t>(k)];
      e[m++] = static_cast<Edge>(x.to) << 8 | (x.key & 0xFF);
    }
    std::sort(e, e + m, [](Edge x, Edge y) { return byteOf(x) < byteOf(y); });
  }
  edges_.shrink_to_fit();
  filterBits_ = gramBitsFor(dict.size(), kFilterBitsPerByte);
  filter_ = gramSetOf(dict, filterBits_);
}

size_t DictMatcher::footprint() const noexcept {
  return states_.capacity() * sizeof(State) + edges_.capacity() * sizeof(Edge) + filter_.capacity() * sizeof(uint64_t);
}

namespace {

// Automata by dictionary bytes: a weak reference while compressors hold one,
// and strong references to the last kKeptMatchers asked for.
constexpr size_t kKeptMatchers = 2;

struct MatcherRegistry {
  struct Entry {
    common::Bytes dict;
    std::weak_ptr<const DictMatcher> matcher;
  };
  std::mutex mu;
  std::vector<Entry> entries;
  std::shared_ptr<const DictMatcher> kept[kKeptMatchers];

  // The live automaton of dict, or null; drops expired entries.
  std::shared_ptr<const DictMatcher> find(common::ByteView dict) {
    std::shared_ptr<const DictMatcher> found;
    std::erase_if(entries, [&](const Entry& e) {
      auto m = e.matcher.lock();
      if (!m) return true;
      if (!found && std::ranges::equal(e.dict, dict)) found = std::move(m);
      return false;
    });
    return found;
  }
  void keep(const std::shared_ptr<const DictMatcher>& m) {
    if (kept[0] == m) return;
    for (size_t k = kKeptMatchers - 1; k > 0; --k) kept[k] = kept[k - 1];
    kept[0] = m;
  }
};

MatcherRegistry& registry() {
  static MatcherRegistry r;
  return r;
}

}  // namespace

std::shared_ptr<const DictMatcher> SharedDictMatcher(common::ByteView dict) {
  MatcherRegistry& r = registry();
  {
    const std::lock_guard lock(r.mu);
    if (auto m = r.find(dict)) {
      r.keep(m);
      return m;
    }
  }
  // Built outside the lock (milliseconds); a concurrent build of the same
  // bytes loses to whichever was registered first.
  auto built = std::make_shared<const DictMatcher>(dict);
  const std::lock_guard lock(r.mu);
  auto m = r.find(dict);
  if (!m) {
    r.entries.push_back({common::Bytes(dict.begin(), dict.end()), built});
    m = std::move(built);
  }
  r.keep(m);
  return m;
}

void PreviousLengths(common::ByteView d, int cap, SuffixAutomaton& automaton, std::span<uint16_t> prev,
                     std::span<int32_t> ends) {
  const size_t n = d.size();
  automaton.Clear(n);
  ends[0] = 0;
  for (size_t j = 0; j < n; ++j) ends[j + 1] = automaton.Extend(d[j]);
  sweep(ends.first(n + 1), cap, prev.first(n));
}

}  // namespace lzss
