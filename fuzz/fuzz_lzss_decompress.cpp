// SPDX-License-Identifier: Apache-2.0
// Fuzzes the LZSS stream decoder. The first input byte picks how many of the
// following bytes form the dictionary (0..255, capped by what is there); the
// rest is the stream. The decoder must return a value or an error, never read
// out of bounds, and keep its output within a fixed multiple of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "lzss/stream.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t dictLen = data[0] < size - 1 ? data[0] : size - 1;
  const common::ByteView dict(data + 1, dictLen);
  const common::ByteView stream(data + 1 + dictLen, size - 1 - dictLen);
  auto r = lzss::Decompress(stream, dict);
  // At most 256 output bytes per 30 stream bits, plus a raw body.
  if (r.ok() && r->size() > 69 * stream.size() + 256) std::abort();
  return 0;
}
