// SPDX-License-Identifier: Apache-2.0
// The parse (parse.hpp) over match lengths (see size_estimate.hpp),
// counting bits only.
#include "lzss/size_estimate.hpp"

#include <algorithm>

#include "lzss/chains.hpp"
#include "lzss/grams.hpp"
#include "lzss/parse.hpp"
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

// The best reference at a position, by its length and cost alone.
struct Choice {
  int length = -1;
  int64_t savingsBits = INT64_MIN;
  int64_t bits = 0;

  [[nodiscard]] int64_t savings() const noexcept { return savingsBits; }
};

// parse()'s policy (parse.hpp) over any source of input match lengths:
// input(at, maxLen, full, windowed) gives the longest earlier match at `at`
// over all earlier positions and over the short window, or false to give up.
// Symbols are counted in bits.
template <typename Input>
class counter {
 public:
  using Answer = Choice;

  counter(common::ByteView d, Input& input, const DictMatcher& dict) noexcept
      : t_(d.data()), n_(static_cast<int>(d.size())), input_(input), dict_(dict) {}

  [[nodiscard]] int64_t bits() const noexcept { return bits_; }

  [[gnu::always_inline]] bool bestAt(int at, Choice& out) {
    const bool reserved = !canEncodeSymbol(t_[at]);
    const int minShort = reserved ? 1 : kShortMinLength, minDynamic = reserved ? 1 : kDynamicMinLength;
    const int maxLen = std::min(kMaxMatch, n_ - at);
    int full = 0, windowed = 0;
    if (!input_(at, maxLen, full, windowed)) return false;
    const int shortLen = windowed >= minShort ? windowed : -1;
    int dynamicLen = full >= minDynamic ? full : -1;
    // Only a longer dictionary match counts. The walk continues the last one
    // when that still covers `at`; otherwise it is skipped when the
    // dictionary cannot hold the first 4 bytes of a match.
    const int need = std::max(minDynamic, dynamicLen + 1);
    const bool covered = at >= cursor_.pos && at - cursor_.pos < cursor_.len;
    if (need <= maxLen && (covered || need < kGramLength || dict_.MayHoldGram(t_ + at))) {
      const int q = dict_.LongestPrefixFrom(cursor_, t_, at, maxLen);
      if (q >= need) dynamicLen = q;
    }
    if (shortLen >= 0 && shortLen >= dynamicLen) {
      out = Choice{shortLen, 8 * int64_t{shortLen} - kShortBits, kShortBits};
    } else if (dynamicLen >= 0) {
      out = Choice{dynamicLen, 8 * int64_t{dynamicLen} - kDynamicBits, kDynamicBits};
    } else {
      out = Choice{};
    }
    return true;
  }
  [[gnu::always_inline]] static bool stopBefore(int) noexcept { return false; }
  [[gnu::always_inline]] static void step(int) noexcept {}
  [[gnu::always_inline]] void literal(uint8_t) noexcept { bits_ += kLiteralBits; }
  // A dynamic reference of length 1: every dictionary offset is in reach.
  [[gnu::always_inline]] bool reservedAlone(int) noexcept {
    bits_ += kDynamicBits;
    return true;
  }
  [[gnu::always_inline]] void runCopy(int, int) noexcept { bits_ += kShortBits; }
  [[gnu::always_inline]] void reference(int, const Choice& b) noexcept { bits_ += b.bits; }

 private:
  const uint8_t* t_;
  int n_;
  Input& input_;
  const DictMatcher& dict_;
  DictMatcher::Cursor cursor_;
  int64_t bits_ = 0;
};

template <typename Input>
Replayed replay(common::ByteView d, Input& input, const DictMatcher& dict) {
  counter<Input> c(d, input, dict);
  switch (parse(d, 0, c).status) {
    case ParseEnd::Status::NoSource: return {Replayed::Status::NoSource, 0};
    case ParseEnd::Status::GaveUp: return {Replayed::Status::GaveUp, 0};
    case ParseEnd::Status::Done:
    case ParseEnd::Status::Stopped:  // a counter never stops
      break;
  }
  return {Replayed::Status::Bits, c.bits()};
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
