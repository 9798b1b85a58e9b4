// SPDX-License-Identifier: Apache-2.0
// The constants of the compressor's parse (parse.hpp): symbol costs, run
// and match limits, and how far a parse step reads, which the compressor's
// splicing relies on.
//
// A reference costs its delimiter byte plus its address and length fields;
// the short kind reaches 2^14 bytes back, the dynamic kind 2^21 (dictionary
// and input), both copy 1..256 bytes. A run of one byte at least
// kMinRunLength long is always coded as a byte and a distance-1 copy.
#pragma once

#include <algorithm>
#include <cstdint>

#include "lzss/stream.hpp"

namespace lzss {

// Longest match (the length field holds 1..256).
inline constexpr int kMaxMatch = 1 << kLengthBits;
// Runs at least this long take the run path.
inline constexpr int kMinRunLength = 160;
// Reach of the short kind.
inline constexpr int kShortWindow = 1 << kShortAddressBits;

inline constexpr int64_t kLiteralBits = 8;
inline constexpr int64_t kShortBits = kLiteralBits + kShortAddressBits + kLengthBits;
inline constexpr int64_t kDynamicBits = kLiteralBits + kDynamicAddressBits + kLengthBits;
// Shortest match of each kind worth a reference: the whole bytes it costs.
inline constexpr int kShortMinLength = static_cast<int>((kShortBits + 7) / 8);
inline constexpr int kDynamicMinLength = static_cast<int>((kDynamicBits + 7) / 8);

// Most bits one symbol takes (a dynamic reference); every symbol covers at
// least one input byte.
inline constexpr unsigned kMaxSymbolBits = static_cast<unsigned>(kDynamicBits);

// A parse step at i reads the input up to i + kParseReach: its longest match
// and the lookahead of the next two positions.
inline constexpr int kParseReach = 2 + kMaxMatch;
// The safe point of a text x of `end` bytes whose ell (input_index.hpp) is
// `ell`: a parse of x and a parse of any longer text starting with x take the
// same decisions at every position up to it (every match, lookahead and run
// read there lies inside x, and the suffixes they compare sort alike in both
// texts).
constexpr int safePoint(int end, int ell) noexcept { return std::min(end - kParseReach, end - ell - 2); }

// Bytes other than the two delimiters stand for themselves.
constexpr bool canEncodeSymbol(uint8_t b) noexcept { return b != kShortDelimiter && b != kDynamicDelimiter; }

}  // namespace lzss
