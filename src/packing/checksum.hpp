// SPDX-License-Identifier: Apache-2.0
// MiMC checksum of packed data: the bytes are packed at 252 bits per 32-byte
// word (every word below 2^252 < r, so always a field element) and the words
// are hashed with MiMC over the BLS12-377 scalar field. This is the dictionary
// checksum of blob version 1 (plain bytes, terminal symbol included).
//
// Input that is already packed (inputPackingSize not a multiple of 8) is first
// unpacked and re-packed at 252 bits, with exactly its data bits: the unused
// low bits of the last byte are passed on as WithLastByteNbUnusedBits, which
// overrides any such option of the caller (and needs NoTerminalSymbol()
// whenever the bit count is not a multiple of 8).
#pragma once

#include <span>

#include "common/error.hpp"
#include "common/io.hpp"
#include "common/keccak.hpp"
#include "packing/packing.hpp"

namespace packing {

inline constexpr int kChecksumPackingSize = 252;

common::Result<common::Hash32> MiMCChecksumPackedData(common::ByteView data, int inputPackingSize,
                                                      std::span<const PackAlignOption> hashPackingOptions = {});

}  // namespace packing
