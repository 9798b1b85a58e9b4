// SPDX-License-Identifier: Apache-2.0
// The parse: how the compressor cuts its input into literals and references.
//
// One greedy pass with a two-step lazy lookahead. At each position i, from
// the start position to the end of the input:
//   1. Run: count the bytes equal to d[i] from i on, at most kMaxMatch.
//      A run of at least kMinRunLength takes the run path: when the run
//      starts at i (i = 0 or d[i - 1] != d[i]), d[i] goes alone first (a
//      literal, or for a reserved byte a dynamic reference of length 1); then
//      the rest of the run as one short reference of distance 1 (overlapping
//      its own output), and the step ends after the run.
//   2. Otherwise b = the best reference at i (its savings s: 8 * length minus
//      the reference's bits). A reserved byte (0xFE, 0xFF: never a literal)
//      leaves as b, which must exist. With no reference (s < 0), a literal.
//   3. Lazy lookahead: when the best reference at i + 1 saves more than
//      s + 1, d[i] goes as a literal; else, when d[i + 1] is no reserved byte
//      and the best reference at i + 2 saves more than s + 2, d[i] and
//      d[i + 1] go as literals. The margins are in bits; the deferred literals
//      are not charged.
//   4. Otherwise b, and the next step starts after it.
//
// A step reads the input up to i + kParseReach (parse_rules.hpp) and depends
// on its position alone, so two parses that step on one position go on alike
// from there: which the compressor's splicing and parallel ranges use.
//
// Answer cache: a step asks the best reference at i, i + 1 and i + 2, and
// the next step starts at i + 1 or later, so a position is asked at most
// three times and only the two highest positions asked so far are asked
// again. Four slots by position mod 4 keep them, so the source is asked
// each position once, in increasing order, which the size estimate's hash
// chains require. Otherwise the cache only saves work: an answer does not
// depend on when it is asked.
//
// The policy `Source` supplies the answers and takes the symbols:
//   using Answer = ...;                  // .length (-1: none), .savings()
//   bool bestAt(int at, Answer& out);    // false: give up (GaveUp)
//   bool stopBefore(int i);              // stop before a step (not the first)
//   void step(int i);                    // a step starts at i
//   void literal(uint8_t c);
//   bool reservedAlone(int i);           // run head 0xFE/0xFF; false: no source
//   void runCopy(int i, int count);      // distance-1 short reference at i
//   void reference(int i, const Answer& b);
// Its methods are inlined into the loop: the compressor's emit bits, the
// size estimate's count them.
#pragma once

#include <algorithm>
#include <cstdint>

#include "common/io.hpp"
#include "lzss/parse_rules.hpp"

namespace lzss {

// How a parse ended, and where.
struct ParseEnd {
  enum class Status : uint8_t {
    Done,      // the whole input is parsed (at = its length)
    Stopped,   // the source asked to stop before the step at `at`
    NoSource,  // the reserved byte at `at` has no reference to code it
    GaveUp,    // the source gave up on the position `at`
  };
  Status status = Status::Done;
  int at = 0;
};

// The last answers of a parse, in slots by position mod 4 (see the file
// comment).
template <class Answer>
class AnswerCache {
 public:
  [[nodiscard]] const Answer* find(int at) const noexcept {
    const int slot = at & 3;
    return keys_[slot] == at ? &answers_[slot] : nullptr;
  }
  void put(int at, const Answer& a) noexcept {
    const int slot = at & 3;
    keys_[slot] = at;
    answers_[slot] = a;
  }

 private:
  int keys_[4] = {-1, -1, -1, -1};
  Answer answers_[4] = {};
};

// The source's answer at `at`, from the cache when it holds it.
template <class Source, class Answer>
[[gnu::always_inline]] inline bool cachedBestAt(AnswerCache<Answer>& cache, Source& src, int at, Answer& out) {
  if (const Answer* hit = cache.find(at)) {
    out = *hit;
    return true;
  }
  if (!src.bestAt(at, out)) return false;
  cache.put(at, out);
  return true;
}

// Parses d[start:] through `src` (see the file comment).
template <class Source>
[[gnu::always_inline]] inline ParseEnd parse(common::ByteView d, int start, Source& src) {
  using Answer = typename Source::Answer;
  const uint8_t* const t = d.data();
  const int n = static_cast<int>(d.size());
  AnswerCache<Answer> cache;
  const auto bestAt = [&](int at, Answer& out) { return cachedBestAt(cache, src, at, out); };

  int i = start;
  while (i < n) {
    if (i > start && src.stopBefore(i)) return {ParseEnd::Status::Stopped, i};
    src.step(i);
    const uint8_t c = t[i];
    const int runLimit = std::min(n, i + kMaxMatch);
    int count = 1;
    while (i + count < runLimit && t[i + count] == c) ++count;

    if (count >= kMinRunLength) {
      if (i == 0 || t[i - 1] != c) {
        if (canEncodeSymbol(c)) {
          src.literal(c);
        } else if (!src.reservedAlone(i)) {
          return {ParseEnd::Status::NoSource, i};
        }
        ++i;
        --count;
      }
      src.runCopy(i, count);
      i += count;
      continue;
    }

    Answer b;
    if (!bestAt(i, b)) return {ParseEnd::Status::GaveUp, i};
    if (!canEncodeSymbol(c)) {
      if (b.length < 0) return {ParseEnd::Status::NoSource, i};
      src.reference(i, b);
      i += b.length;
      continue;
    }
    const int64_t s = b.savings();
    if (s < 0) {
      src.literal(c);
      ++i;
      continue;
    }
    if (i + 1 < n) {
      Answer b1;
      if (!bestAt(i + 1, b1)) return {ParseEnd::Status::GaveUp, i + 1};
      if (b1.savings() > s + 1) {
        src.literal(c);
        ++i;
        continue;
      }
    }
    if (i + 2 < n && canEncodeSymbol(t[i + 1])) {
      Answer b2;
      if (!bestAt(i + 2, b2)) return {ParseEnd::Status::GaveUp, i + 2};
      if (b2.savings() > s + 2) {
        src.literal(c);
        src.literal(t[i + 1]);
        i += 2;
        continue;
      }
    }
    src.reference(i, b);
    i += b.length;
  }
  return {ParseEnd::Status::Done, n};
}

}  // namespace lzss
