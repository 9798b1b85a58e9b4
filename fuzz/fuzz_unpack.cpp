// SPDX-License-Identifier: Apache-2.0
// Fuzzes UnpackAlign at 252 and 254 bits, with and without terminal symbol.
// The first input byte picks the mode; the rest is the packed data. Whatever
// unpacks must pack back: with a terminal symbol to a blob that unpacks to the
// same bytes, without one to exactly the input words with their unused top
// bits cleared.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "packing/packing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int packingSize = (data[0] & 1) ? 254 : 252;
  const bool noTerminal = (data[0] & 2) != 0;
  const common::ByteView in(data + 1, size - 1);

  auto out = packing::UnpackAlign(in, packingSize, noTerminal);
  if (!out) return 0;

  common::Bytes repacked;
  if (noTerminal) {
    const size_t bits = in.size() / 32 * static_cast<size_t>(packingSize);
    const auto unused = static_cast<uint8_t>((8 - bits % 8) % 8);
    auto n = packing::PackAlign(repacked, *out, packingSize, packing::NoTerminalSymbol(),
                                packing::WithLastByteNbUnusedBits(unused));
    if (!n || repacked.size() != in.size()) std::abort();
    const uint8_t topMask = packingSize == 254 ? 0x3F : 0x0F;
    for (size_t i = 0; i < in.size(); ++i) {
      const uint8_t want = i % 32 == 0 ? static_cast<uint8_t>(in[i] & topMask) : in[i];
      if (repacked[i] != want) std::abort();
    }
  } else {
    auto n = packing::PackAlign(repacked, *out, packingSize);
    if (!n) std::abort();
    auto back = packing::UnpackAlign(repacked, packingSize, false);
    if (!back || *back != *out) std::abort();
  }
  return 0;
}
