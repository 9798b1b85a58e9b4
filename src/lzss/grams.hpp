// SPDX-License-Identifier: Apache-2.0
// The hashed set of a dictionary's 4-byte substrings, a filter for searches.
//
// One bit per hash value of every 4-byte substring of the dictionary, about
// 64 bits per dictionary byte (2^12 to 2^22 bits: at most 512 KiB), so that
// few absent pieces share a bit with a present one. A pattern of at least 4 bytes can only occur in the
// dictionary when every 4-byte piece of it has its bit set, so a search for
// a match longer than some length is skipped when a piece of that length
// fails (no false negatives; false positives only cost the search).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/io.hpp"

namespace lzss {

inline constexpr unsigned kMinGramBits = 12;
inline constexpr unsigned kMaxGramBits = 22;
inline constexpr size_t kGramBitsPerByte = 64;
inline constexpr size_t kGram = 4;

// log2 of the set's size in bits for a dictionary of n bytes, at about
// bitsPerByte bits a byte.
[[nodiscard]] inline unsigned gramBitsFor(size_t n, size_t bitsPerByte = kGramBitsPerByte) noexcept {
  unsigned bits = kMinGramBits;
  while (bits < kMaxGramBits && (size_t{1} << bits) < bitsPerByte * n) ++bits;
  return bits;
}

// The multiplier of every multiplicative hash here (Knuth's: 2^32 / golden
// ratio, odd): the top bits of key * kHashMultiplier spread 32-bit keys.
inline constexpr uint32_t kHashMultiplier = 0x9E3779B1u;

[[nodiscard]] inline uint32_t gramHash(const uint8_t* p, unsigned bits) noexcept {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return (v * kHashMultiplier) >> (32 - bits);
}

// The set of every 4-byte substring of dict, in 2^bits bits.
[[nodiscard]] inline std::vector<uint64_t> gramSetOf(common::ByteView dict, unsigned bits) {
  std::vector<uint64_t> grams((size_t{1} << bits) / 64, 0);
  for (size_t k = 0; k + kGram <= dict.size(); ++k) {
    const uint32_t h = gramHash(dict.data() + k, bits);
    grams[h >> 6] |= uint64_t{1} << (h & 63);
  }
  return grams;
}

// Whether p[0, 4) may be in the set.
[[nodiscard]] inline bool gramInSet(const uint64_t* grams, unsigned bits, const uint8_t* p) noexcept {
  const uint32_t h = gramHash(p, bits);
  return (grams[h >> 6] >> (h & 63)) & 1;
}

// False when the dictionary whose set is `grams` (of 2^bits bits) cannot
// hold p[0, len) (len >= kGram).
[[nodiscard]] inline bool gramsMayHold(const uint64_t* grams, unsigned bits, const uint8_t* p, size_t len) noexcept {
  for (size_t off = 0; off + kGram <= len; off += kGram) {
    if (!gramInSet(grams, bits, p + off)) return false;
  }
  return gramInSet(grams, bits, p + len - kGram);
}

}  // namespace lzss
