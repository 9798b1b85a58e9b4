// SPDX-License-Identifier: Apache-2.0
// Copying a back reference's bytes from earlier output.
//
// The source starts `distance` bytes before dst and may overlap the bytes
// being produced (distance 1, length 200 repeats the last byte 200 times), so
// the general case copies byte by byte; the non-overlapping and run cases
// take one block operation. Shared by the current and the legacy decoder.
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

}  // namespace lzss
