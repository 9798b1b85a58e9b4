// SPDX-License-Identifier: Apache-2.0
// The legacy LZSS stream carried by v0 blobs (decoder only).
//
// Layout of a stream:
//   bytes 0-1  Version, little-endian, must be 0
//   byte  2    Level: 0 = the body is the raw input; any other value selects
//              the bit widths of the back references (see InitBackRefTypes)
//   bytes 3-   body
// A compressed body is one bit stream, most significant bit first, of
// symbols that each open with an 8-bit value s:
//   s = 0x00..0xFC  literal byte s
//   s = 0xFD        long reference:  length-1 (8), distance-1 (long width)
//   s = 0xFE        short reference: length-1 (8), distance-1 (short width)
//   s = 0xFF        dict reference:  length-1 (8), dictionary offset (dict width)
// The stream ends when fewer than 8 bits remain. Short and long distances
// count back from the end of the output (overlap allowed); a dictionary
// reference copies from an absolute offset of the augmented dictionary, which
// always holds the three reserved values so that every byte can be produced.
//
// Widths depend on the level: each width is rounded up to a multiple of the
// level with 8-bit wrapping arithmetic, ((a + level - 1) mod 256) / level *
// level, so odd levels can give widths from 0 up to 255 bits. Widths above 64
// bits are read exactly (as wide numbers) rather than truncated.
#pragma once

#include <cstdint>
#include <string>

#include "common/error.hpp"
#include "common/io.hpp"

namespace blob::v0::lzss {

inline constexpr uint16_t kVersion = 0;
inline constexpr size_t kHeaderSize = 3;
inline constexpr uint8_t kLongDelimiter = 0xFD;
inline constexpr uint8_t kShortDelimiter = 0xFE;
inline constexpr uint8_t kDictDelimiter = 0xFF;
inline constexpr uint8_t kNbBitsLength = 8;
inline constexpr uint8_t kShortAddressBits = 14;
inline constexpr uint8_t kLongAddressBits = 19;

using common::IoCount;

using Level = uint8_t;

struct Header {
  uint16_t Version = kVersion;
  lzss::Level Level = 0;

  // Reads exactly 3 bytes: Version (little-endian) and Level (any value).
  IoCount ReadFrom(common::ByteReader& r);
};

// A kind of back reference. NbBitsBackRef and nbBytesBackRef are 8-bit
// quantities (they wrap like the widths they derive from). The largest
// address, 2^NbBitsAddress, can exceed 64 bits; it is not stored but derived
// (maxAddress) and printed exactly by formatV.
struct BackrefType {
  uint8_t Delimiter = 0;
  uint8_t NbBitsAddress = 0;
  uint8_t NbBitsLength = kNbBitsLength;
  uint8_t NbBitsBackRef = 0;
  int nbBytesBackRef = 0;
  int maxLength = 0;
  bool dictOnly = false;
};

BackrefType newBackRefType(uint8_t symbol, uint8_t nbBitsAddress, uint8_t nbBitsLength, bool dictOnly) noexcept;

// Width rounded up to a multiple of the level, on wrapping 8-bit values.
uint8_t wordAlign(uint8_t a, Level level) noexcept;

struct BackrefTypes {
  BackrefType shortType, longType, dictType;
};
BackrefTypes InitBackRefTypes(size_t dictLen, Level level) noexcept;

// A reference as read: address is the distance (short, long) or the
// dictionary offset (dictOnly). Addresses are up to 256 bits wide, stored as
// four 64-bit limbs, least significant first.
struct WideUint {
  uint64_t limb[4] = {0, 0, 0, 0};
  [[nodiscard]] bool fitsIn64() const noexcept { return (limb[1] | limb[2] | limb[3]) == 0; }
  [[nodiscard]] std::string decimal() const;
};

// 2^NbBitsAddress.
WideUint maxAddress(const BackrefType& t) noexcept;

struct backref {
  WideUint address;
  int length = 0;
  BackrefType bType;
};

// The record without field names, as in {7 4 {254 14 8 30 4 16384 256 false}}.
std::string formatV(const backref& b);

// The dictionary unchanged when it holds 0xFF, 0xFE and 0xFD, else a copy with
// 0xFF 0xFE 0xFD appended.
common::Bytes AugmentDict(common::ByteView dict);

// Decodes a whole legacy stream against the dictionary (augmented here).
// The output is at most 128 bytes per input byte.
common::Result<common::Bytes> Decompress(common::ByteView data, common::ByteView dict);

}  // namespace blob::v0::lzss
