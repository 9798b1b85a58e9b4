// SPDX-License-Identifier: Apache-2.0
// The hashed set of a dictionary's 4-byte substrings, a filter for searches.
//
// One bit per hash value (2^22 bits, 512 KiB) of every 4-byte substring of
// the dictionary. A pattern of at least 4 bytes can only occur in the
// dictionary when every 4-byte piece of it has its bit set, so a search for
// a match longer than some length is skipped when a piece of that length
// fails (no false negatives; false positives only cost the search).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lzss {

inline constexpr unsigned kGramBits = 22;
inline constexpr size_t kGram = 4;

[[nodiscard]] inline uint32_t gramHash(const uint8_t* p) noexcept {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return (v * 0x9E3779B1u) >> (32 - kGramBits);
}

// False when the dictionary whose set is `grams` cannot hold p[0, len)
// (len >= kGram).
[[nodiscard]] inline bool gramsMayHold(const uint64_t* grams, const uint8_t* p, size_t len) noexcept {
  auto has = [&](const uint8_t* q) noexcept {
    const uint32_t h = gramHash(q);
    return (grams[h >> 6] >> (h & 63)) & 1;
  };
  for (size_t off = 0; off + kGram <= len; off += kGram) {
    if (!has(p + off)) return false;
  }
  return has(p + len - kGram);
}

}  // namespace lzss
