// SPDX-License-Identifier: Apache-2.0
// The parse replayed over match lengths (see size_estimate.hpp). Each step
// mirrors compressionPass::write in compressor.cpp, counting bits only.
#include "lzss/size_estimate.hpp"

#include <algorithm>

#include "lzss/chains.hpp"
#include "lzss/grams.hpp"
#include "lzss/parse_rules.hpp"
#include "lzss/stream.hpp"

namespace lzss {

namespace {

// The pieces of the dictionary filter.
constexpr int kGramLength = static_cast<int>(kGram);

// Chain budgets (see chains.hpp) for pieces up to kReplayMaxInput and longer.
constexpr int64_t kShortPerByte = 16;
constexpr int64_t kShortPerWalk = 512;
constexpr int64_t kLongPerByte = 8;
constexpr int64_t kLongPerWalk = 64;

struct Choice {
  int length = -1;
  int64_t savings = INT64_MIN;
  int64_t bits = 0;
};

// The replay over any source of input match lengths: input(at, maxLen,
// full, windowed) gives the longest earlier match at `at` over all earlier
// positions and over the short window, or false to give up.
template <typename Input>
Replayed replay(common::ByteView d, Input& input, const DictMatcher& dict) {
  const int n = static_cast<int>(d.size());
  const uint8_t* t = d.data();
  bool failed = false;
  DictMatcher::Cursor cursor;
  auto compute = [&](int at) {
    const bool reserved = !canEncodeSymbol(t[at]);
    const int minShort = reserved ? 1 : kShortMinLength, minDynamic = reserved ? 1 : kDynamicMinLength;
    const int maxLen = std::min(kMaxMatch, n - at);
    int full = 0, windowed = 0;
    if (!input(at, maxLen, full, windowed)) {
      failed = true;
      return Choice{};
    }
    const int shortLen = windowed >= minShort ? windowed : -1;
    int dynamicLen = full >= minDynamic ? full : -1;
    // Only a longer dictionary match counts. The walk continues the last one
    // when that still covers `at`; otherwise it is skipped when the
    // dictionary cannot hold the first 4 bytes of a match.
    const int need = std::max(minDynamic, dynamicLen + 1);
    const bool covered = at >= cursor.pos && at - cursor.pos < cursor.len;
    if (need <= maxLen && (covered || need < kGramLength || dict.MayHoldGram(t + at))) {
      const int q = dict.LongestPrefixFrom(cursor, t, at, maxLen);
      if (q >= need) dynamicLen = q;
    }
    if (shortLen >= 0 && shortLen >= dynamicLen)
      return Choice{shortLen, 8 * int64_t{shortLen} - kShortBits, kShortBits};
    if (dynamicLen < 0) return Choice{};
    return Choice{dynamicLen, 8 * int64_t{dynamicLen} - kDynamicBits, kDynamicBits};
  };
  // Answers by position modulo 4: a step asks i, i + 1 and i + 2, and the
  // next step starts at i + 1, i + 2 or further on, so every position asked
  // again is still in its slot.
  int keys[4] = {-1, -1, -1, -1};
  Choice cached[4];
  auto bestAt = [&](int at) {
    const int slot = at & 3;
    if (keys[slot] == at) return cached[slot];
    const Choice c = compute(at);
    keys[slot] = at;
    cached[slot] = c;
    return c;
  };

  int64_t bits = 0;
  int i = 0;
  while (i < n) {
    const uint8_t c = t[i];
    const int runLimit = std::min(n, i + kMaxMatch);
    int count = 1;
    while (i + count < runLimit && t[i + count] == c) ++count;
    if (count >= kMinRunLength) {
      if (i == 0 || t[i - 1] != c) {
        bits += canEncodeSymbol(c) ? kLiteralBits : kDynamicBits;
        ++i;
        --count;
      }
      bits += kShortBits;
      i += count;
      continue;
    }
    const Choice b = bestAt(i);
    if (failed) return {Replayed::Status::GaveUp, 0};
    if (!canEncodeSymbol(c)) {
      if (b.length < 0) return {Replayed::Status::NoSource, 0};
      bits += b.bits;
      i += b.length;
      continue;
    }
    if (b.savings < 0) {
      bits += kLiteralBits;
      ++i;
      continue;
    }
    if (i + 1 < n) {
      const int64_t s1 = bestAt(i + 1).savings;
      if (failed) return {Replayed::Status::GaveUp, 0};
      if (s1 > b.savings + 1) {
        bits += kLiteralBits;
        ++i;
        continue;
      }
    }
    if (i + 2 < n && canEncodeSymbol(t[i + 1])) {
      const int64_t s2 = bestAt(i + 2).savings;
      if (failed) return {Replayed::Status::GaveUp, 0};
      if (s2 > b.savings + 2) {
        bits += 2 * kLiteralBits;
        i += 2;
        continue;
      }
    }
    bits += b.bits;
    i += b.length;
  }
  return {Replayed::Status::Bits, bits};
}

}  // namespace

Replayed EstimateBits(common::ByteView d, std::span<const uint16_t> prev, const DictMatcher& dict) noexcept {
  // Every earlier position is inside both windows.
  auto input = [&](int at, int, int& full, int& windowed) noexcept {
    full = windowed = prev[static_cast<size_t>(at)];
    return true;
  };
  return replay(d, input, dict);
}

Replayed EstimateBitsByChains(common::ByteView d, ChainMatcher& chains, const DictMatcher& dict) {
  // A short piece left by the chains goes to the automaton (about 40 ns a
  // byte), a long one to the compression pass (about 80 ns a byte, less on
  // much repeated input such as whole blocks): the longer one gives up sooner.
  chains.Reset(d, d.size() <= kReplayMaxInput ? ChainMatcher::Budget{kShortPerByte, kShortPerWalk}
                                              : ChainMatcher::Budget{kLongPerByte, kLongPerWalk});
  auto input = [&](int at, int maxLen, int& full, int& windowed) {
    return chains.Lengths(at, maxLen, at - kShortWindow, full, windowed);
  };
  return replay(d, input, dict);
}

}  // namespace lzss
