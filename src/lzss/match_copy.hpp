// SPDX-License-Identifier: Apache-2.0
// Copying a back reference's bytes from earlier output.
//
// The source starts `distance` bytes before dst and may overlap the bytes
// being produced (distance 1, length 200 repeats the last byte 200 times), so
// the general case copies byte by byte; the non-overlapping and run cases
// take one block operation. Shared by the current and the legacy decoder.
// CopyMatchWide gives the same bytes by words for a decoder whose output
// keeps kCopySlack bytes of room past every copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lzss {

// dst must have `length` writable bytes and `distance` (>= 1) readable bytes before it.
inline void CopyMatch(uint8_t* dst, size_t distance, size_t length) noexcept {
  const uint8_t* src = dst - distance;
  if (distance >= length) {
    std::memcpy(dst, src, length);
  } else if (distance == 1) {
    std::memset(dst, *src, length);
  } else {
    for (size_t k = 0; k < length; ++k) dst[k] = src[k];
  }
}

// Bytes past a copy's end that CopyMatchWide may write, and read when it
// copies from the output itself.
inline constexpr size_t kCopySlack = 16;

// The same bytes by 16- or 8-byte blocks where the distance allows, as
// libdeflate copies: at a distance of at least the block size each block read
// lies wholly before the block being written, so it holds final bytes;
// distance 1 is the byte's broadcast. dst must have `length` + kCopySlack
// writable bytes (the blocks past `length` leave bytes the next symbols
// overwrite) and `distance` readable bytes before it.
inline void CopyMatchWide(uint8_t* dst, size_t distance, size_t length) noexcept {
  const uint8_t* src = dst - distance;
  uint8_t* const end = dst + length;
  if (distance >= 16) {
    do {
      uint8_t block[16];
      std::memcpy(block, src, 16);
      std::memcpy(dst, block, 16);
      src += 16;
      dst += 16;
    } while (dst < end);
  } else if (distance >= 8) {
    do {
      uint64_t w;
      std::memcpy(&w, src, 8);
      std::memcpy(dst, &w, 8);
      src += 8;
      dst += 8;
    } while (dst < end);
  } else if (distance == 1) {
    const uint64_t w = uint64_t{*src} * 0x0101010101010101ULL;
    do {
      std::memcpy(dst, &w, 8);
      dst += 8;
    } while (dst < end);
  } else {
    for (size_t k = 0; k < length; ++k) dst[k] = src[k];
  }
}

}  // namespace lzss
