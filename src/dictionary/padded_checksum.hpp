// SPDX-License-Identifier: Apache-2.0
// Checksum of bytes cut into field-element-sized pieces (the dictionary
// checksum of blob version 0).
//
// With block size B = ceil(fieldNbBits / 8) (32 for 255 bits), the input is
// cut into pieces of B - 1 bytes; each piece is written to the hasher as one
// B-byte block: a zero byte, the piece, zero bytes up to B. The whole input is
// hashed. A last block holds validLength as a 32-byte big-endian integer. The
// leading zero byte keeps every block below 2^248, a valid field element.
#pragma once

#include <cstdint>

#include "common/io.hpp"
#include "common/keccak.hpp"
#include "hash/hash.hpp"

namespace dictionary {

inline constexpr int kPaddedFieldNbBits = 255;

// validLength must lie in [0, b.size()] ("invalid length" otherwise) and
// fieldNbBits be at least 9 ("invalid field size"); anything else is a
// programming error that stops the process.
common::Hash32 ChecksumPaddedBytes(common::ByteView b, int64_t validLength, hash::Hasher& hsh, int fieldNbBits);

}  // namespace dictionary
