// SPDX-License-Identifier: Apache-2.0
// The stream length of a short piece compressed alone, from match lengths.
//
// The parse (parse.hpp) decides each step from the savings of the best
// reference at i, i + 1 and i + 2, and a reference's cost depends on its
// kind and length only. When the piece is short enough
// that both input windows cover every earlier position (len <= 16384), and
// dictionary plus piece fit the 21-bit distance (so every dictionary offset
// is in reach), the best reference at i follows from two lengths alone
// (automaton.hpp): prev(i) over the piece, found for every position in one
// pass, and dict(i) over the dictionary, walked for the positions the parse
// asks about when the dictionary's 4-byte set admits a longer match, both
// capped at 256 and at the bytes left:
//   short:   prev(i) if it is at least 4 (1 for 0xFE/0xFF), else none;
//   dynamic: the longer of prev(i) and dict(i) among those at least 5 (1);
//   best:    the short one when it exists and is at least as long (it then
//            saves more: 30 bits against 37), else the dynamic one.
// EstimateBits runs the parse (parse.hpp) over these, counting each
// symbol's bits.
#pragma once

#include <cstdint>
#include <span>

#include "common/io.hpp"
#include "lzss/automaton.hpp"
#include "lzss/chains.hpp"

namespace lzss {

// Longest piece, and longest dictionary plus piece, the replay covers.
inline constexpr size_t kReplayMaxInput = 16384;
static_assert(kReplayMaxInput <= kMaxAutomatonText, "a piece's automaton packs states in 24 bits");
inline constexpr size_t kReplayMaxReach = 2097152;

// A replay's answer: the bits of the compressed body, or why there are none.
struct Replayed {
  enum class Status : uint8_t {
    Bits,      // bits holds the body's length in bits
    NoSource,  // a reserved byte with no reference to code it
    GaveUp,    // the chains gave up (periodic input)
  };
  Status status = Status::Bits;
  int64_t bits = 0;
};

// Bits of the compressed body of d alone (never GaveUp); prev holds prev(i)
// for every position of d, dict is the dictionary's automaton.
[[nodiscard]] Replayed EstimateBits(common::ByteView d, std::span<const uint16_t> prev,
                                    const DictMatcher& dict) noexcept;
// The same with the input's lengths from hash chains (chains.hpp), which
// also know the short window, so any piece whose dictionary distances fit
// qualifies.
[[nodiscard]] Replayed EstimateBitsByChains(common::ByteView d, ChainMatcher& chains, const DictMatcher& dict);

}  // namespace lzss
