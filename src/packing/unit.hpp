// SPDX-License-Identifier: Apache-2.0
// Units: one packed blob carried by several EIP-4844 blobs.
//
// A transaction carries up to six EIP-4844 blobs of 4096 words of 32 bytes
// (131,072 bytes), each word a BLS12-381 scalar field element, that is below
// the modulus r = 0x73eda753...00000001. A unit of K blobs is one packed blob
// of at most K x 131,072 bytes, followed by zero words up to exactly that
// size and cut into K blobs in order:
//
//   unit  = blob || zero bytes, K x 131,072 bytes in all
//   blob i = unit[i x 131,072, (i + 1) x 131,072)
//
// Joining the K blobs in order and dropping the trailing zero words gives the
// packed blob back byte for byte: a packed blob never ends in a zero word (its
// last word holds the terminal byte 0xFF), and the unpacker would skip such
// words anyway. The 254-bit packing leaves the top two bits of every word zero,
// so its words are all below r; both directions check every word against r,
// so that what they hand out is a valid EIP-4844 blob and what they accept is
// one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/error.hpp"
#include "common/io.hpp"

namespace packing {

inline constexpr size_t kEip4844BlobSize = 131072;
inline constexpr size_t kEip4844WordSize = 32;
inline constexpr int kMaxBlobsPerUnit = 6;

// Whether the 32-byte big-endian word is below the BLS12-381 scalar modulus.
[[nodiscard]] bool BelowBls12381Modulus(const uint8_t* word) noexcept;

// The K x 131,072 bytes of the unit of blob. Fails with "blobs per unit must
// be between 1 and 6, not %d", "a blob of %d bytes is not whole 32-byte
// words", "a blob of %d bytes does not fit %d blobs of 131072 bytes" and
// "word %d is not below the BLS12-381 scalar field modulus" (InvalidArgument).
[[nodiscard]] common::Result<common::Bytes> SplitUnit(common::ByteView blob, int k);

// The packed blob of a unit given as its blobs back to back, without its
// trailing zero words. Fails with "a unit of %d bytes is not 1 to 6 blobs of
// 131072 bytes" (InvalidArgument) and "blob %d of the unit: word %d is not
// below the BLS12-381 scalar field modulus" (CorruptBlob).
[[nodiscard]] common::Result<common::Bytes> JoinUnit(common::ByteView blobs);

// The body of the C functions squeezer_split_unit (join false: SplitUnit(in,
// k)) and expander_join_unit (join true: JoinUnit(in), k unused). The result
// is copied to out when it fits cap (snprintf style) and its size returned;
// on failure -1, *err (when err is not NULL) gets a text made with malloc and
// *code (when not NULL) its blobcodec_error_code (0 on success). No exception
// leaves it.
[[nodiscard]] int64_t UnitCall(bool join, const uint8_t* in, size_t len, int k, uint8_t* out, size_t cap, char** err,
                               int* code) noexcept;

}  // namespace packing
