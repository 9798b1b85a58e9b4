// SPDX-License-Identifier: Apache-2.0
// Match lengths by suffix automaton, for pricing short pieces.
//
// The size of a stream depends only on the lengths of the references the parse
// picks, never on where their sources lie. So pricing a piece needs, for each
// position i of it, two numbers:
//   prev(i) = the longest L such that d[i, i + L) also starts at some p < i
//             (the occurrence may overlap i: the longest previous factor);
//   dict(i) = the longest L such that d[i, i + L) occurs in the dictionary
//             (the matching statistics of d against the dictionary).
// Both come from suffix automata:
//
// Suffix automaton of a text T: the smallest automaton accepting the
// suffixes of T. Each state stands for a set of substrings sharing their end
// positions; `len` is the longest of them, `link` leads to the state of the
// longest suffix with more end positions. It has at most 2|T| - 1 states and
// 3|T| - 4 transitions, and grows one byte at a time (the classic online
// construction, with cloning).
//
// Dictionary matches: dict(i) is the walk of d[i:] from the start state of
// the dictionary's automaton, one transition per byte, for the positions the
// parse asks about (LongestPrefix).
//
// Previous factors: after the automaton of d[0, e) has taken its last byte,
// len(link(last)) is the longest suffix of d[0, e) that occurs at least twice
// in it, i.e. also ending before e. A factor d[i, i + L) occurs at some p < i
// exactly when it occurs in d[0, i + L - 1), so prev(i) is read off these
// lengths by the same sweep.
//
// Layout: states are records of `len`, `link` and the first of their
// transitions. While building, transitions live in an open-addressed table
// keyed by (state, byte), at most three quarters full, each slot linking to the
// next transition of its state; the start state, which has the most, has a
// direct table of 256. The dictionary's automaton is built once and then laid
// out with each state's transitions side by side, sorted by byte, read only,
// so any number of threads may match against it at once.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "common/io.hpp"
#include "lzss/grams.hpp"

namespace lzss {

class DictMatcher;

// The online automaton of a growing text (reused between texts by Clear).
// Both automata pack a state number into 24 bits (a key's state << 8 | byte,
// an edge's target << 8 | byte), and a text of n bytes has at most 2n - 1
// states: the longest text either may be built over.
inline constexpr size_t kMaxAutomatonText = (size_t{1} << 24) / 2;

class SuffixAutomaton {
 public:
  // Empties it, with room for a text of `capacity` bytes.
  void Clear(size_t capacity);
  // Appends byte c; returns the longest suffix of the text that also ends
  // earlier in it (0 when none).
  int32_t Extend(uint8_t c);

 private:
  friend class DictMatcher;
  // A transition: key = state << 8 | byte (0: empty slot; the start state,
  // 0, keeps its own in root_), target state.
  struct Slot {
    uint32_t key;
    int32_t to;
  };
  [[nodiscard]] static uint32_t keyOf(int32_t s, uint8_t c) noexcept { return static_cast<uint32_t>(s) << 8 | c; }
  [[nodiscard]] uint32_t home(uint32_t key) const noexcept { return (key * kHashMultiplier) >> shift_; }
  // The slot of state s (> 0) on byte c, or of the empty slot where it goes.
  [[nodiscard]] uint32_t probe(uint32_t key) const noexcept {
    for (uint32_t k = home(key);; k = (k + 1) & mask_) {
      const uint32_t x = slots_[k].key;
      if (x == key || x == 0) return k;
    }
  }
  [[nodiscard]] int32_t target(int32_t s, uint8_t c) const noexcept {
    if (s == 0) return root_[c];
    const Slot& x = slots_[probe(keyOf(s, c))];
    return x.key != 0 ? x.to : -1;
  }
  // Adds a transition that s does not have yet.
  void addEdge(int32_t s, uint8_t c, int32_t to) noexcept;
  // The same into the empty slot k that probe found for it (s > 0).
  void insertAt(uint32_t k, int32_t s, uint8_t c, int32_t to) noexcept {
    slots_[k] = Slot{keyOf(s, c), to};
    used_.push_back(k);
    State& st = states_[static_cast<size_t>(s)];
    nextOfState_[k] = st.first;
    st.first = static_cast<int32_t>(k);
  }

  struct State {
    int32_t len;
    int32_t link;
    int32_t first;  // first slot of its transitions' list, -1 for none
  };
  std::vector<State> states_;
  int32_t nbStates_ = 0;
  // Open-addressed transitions (at most three quarters full) and, per slot, the next
  // slot of the same state (to list a state's transitions when cloning it).
  std::vector<Slot> slots_;
  std::vector<int32_t> nextOfState_;
  // The slots filled since the last Clear, which empties just those.
  std::vector<uint32_t> used_;
  uint32_t mask_ = 0;
  unsigned shift_ = 32;
  std::array<int32_t, 256> root_{};
  int32_t last_ = 0;
};

// The dictionary's automaton, read only once built.
class DictMatcher {
 public:
  explicit DictMatcher(common::ByteView dict);

  // The longest prefix of p[0, cap) that occurs in the dictionary: the walk
  // from the start state, one transition per byte matched.
  [[nodiscard]] int LongestPrefix(const uint8_t* p, int cap) const noexcept {
    int32_t s = 0;
    int k = 0;
    while (k < cap) {
      const int32_t t = target(s, p[k]);
      if (t < 0) break;
      s = t;
      ++k;
    }
    return k;
  }

  // A walk kept across positions of one text: the state holding
  // text[pos, pos + len), the longest prefix at pos found so far.
  struct Cursor {
    int pos = 0;
    int32_t state = 0;
    int len = 0;
  };
  // LongestPrefix of text[at, at + cap) for at >= cursor.pos, continuing the
  // cursor's walk: dropping the first byte of the matched piece keeps it in
  // the state or moves it to the state's link (the matching statistics walk),
  // so a run of nearby positions costs about one transition per byte.
  [[nodiscard]] int LongestPrefixFrom(Cursor& cur, const uint8_t* text, int at, int cap) const noexcept {
    if (at < cur.pos || at - cur.pos >= cur.len) {
      cur = Cursor{at, 0, 0};
    } else {
      while (cur.pos < at) {
        ++cur.pos;
        --cur.len;
        const int32_t link = states_[static_cast<size_t>(cur.state)].link;
        if (cur.len <= states_[static_cast<size_t>(link)].len) cur.state = link;
      }
    }
    while (cur.len < cap) {
      const int32_t t = target(cur.state, text[at + cur.len]);
      if (t < 0) break;
      cur.state = t;
      ++cur.len;
    }
    return std::min(cur.len, cap);
  }

  // False when the dictionary holds no copy of p[0, 4): a set of its 4-byte
  // pieces, one bit per hash, sized to the dictionary (16 bits a byte), so
  // that it stays in cache.
  [[nodiscard]] bool MayHoldGram(const uint8_t* p) const noexcept { return gramInSet(filter_.data(), filterBits_, p); }

  // Bytes held (for memory accounting).
  [[nodiscard]] size_t footprint() const noexcept;

 private:
  // States with more transitions than this search their bytes by halving.
  static constexpr uint32_t kScanDegree = 8;

  // A transition: its target state in the high 24 bits, its byte in the low 8
  // (sorting by the byte is sorting by the low byte).
  using Edge = uint32_t;
  [[nodiscard]] static uint8_t byteOf(Edge e) noexcept { return static_cast<uint8_t>(e & 0xFF); }
  [[nodiscard]] static int32_t targetOf(Edge e) noexcept { return static_cast<int32_t>(e >> 8); }
  [[nodiscard]] int32_t target(int32_t s, uint8_t c) const noexcept {
    if (s == 0) return root_[c];
    const uint32_t from = states_[static_cast<size_t>(s)].first, to = states_[static_cast<size_t>(s) + 1].first;
    const Edge* e = edges_.data();
    if (to - from <= kScanDegree) {
      for (uint32_t k = from; k < to; ++k) {
        if (byteOf(e[k]) == c) return targetOf(e[k]);
      }
      return -1;
    }
    const Edge* it = std::lower_bound(e + from, e + to, c, [](Edge x, uint8_t v) { return byteOf(x) < v; });
    return it != e + to && byteOf(*it) == c ? targetOf(*it) : -1;
  }

  // States in creation order, so that a walk along the dictionary's own text
  // moves through neighbouring records; `first` opens each state's
  // transitions, sorted by byte, in edges_ (one more record ends the last
  // state's).
  struct State {
    int32_t len;
    int32_t link;
    uint32_t first;
  };
  std::vector<State> states_;
  std::vector<Edge> edges_;
  std::array<int32_t, 256> root_{};
  static constexpr size_t kFilterBitsPerByte = 16;
  std::vector<uint64_t> filter_;
  unsigned filterBits_ = 0;
};

// The automaton of `dict`, shared by every caller on the same bytes: built
// by the first, held while anyone holds it, and the last two dictionaries
// asked for stay built after that, so that a host opening and closing
// makers on one dictionary builds its automaton once (about 25 bytes per
// dictionary byte). Safe to call from any thread.
[[nodiscard]] std::shared_ptr<const DictMatcher> SharedDictMatcher(common::ByteView dict);

// prev[i] = min(cap, the longest L such that d[i, i + L) starts at some
// p < i too), for every i < len(d). `automaton` and `ends` (len(d) + 1
// entries) are scratch.
void PreviousLengths(common::ByteView d, int cap, SuffixAutomaton& automaton, std::span<uint16_t> prev,
                     std::span<int32_t> ends);

}  // namespace lzss
