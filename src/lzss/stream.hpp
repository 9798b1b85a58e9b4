// SPDX-License-Identifier: Apache-2.0
// The LZSS stream: header, symbols, back-reference kinds.
//
// Layout of a stream:
//   bytes 0-1  Version, big-endian, always 1
//   byte  2    NoCompression: 0 = compressed body, 1 = raw body
//   bytes 3-   body
// A compressed body is one bit stream, most significant bit first, of
// symbols that each open with an 8-bit value s:
//   s = 0x00..0xFD  literal byte s                                   8 bits
//   s = 0xFE        short reference:   length-1 (8), distance-1 (14) 30 bits
//   s = 0xFF        dynamic reference: length-1 (8), distance-1 (21) 37 bits
// and ends with 0 to 7 padding bits. Short distances count back in the output
// alone; dynamic distances count back in (dictionary ++ output), so a source
// beyond the output start lies in the dictionary. The two reserved values can
// never be literals, so the dictionary is augmented to hold both of them
// (priming.hpp).
#pragma once

#include <cstdint>
#include <string>

#include "common/bitio.hpp"
#include "common/error.hpp"
#include "common/io.hpp"

namespace lzss {

inline constexpr uint16_t kVersion = 1;
inline constexpr size_t kHeaderSize = 3;
inline constexpr uint8_t kShortDelimiter = 0xFE;
inline constexpr uint8_t kDynamicDelimiter = 0xFF;
// Field widths of the two reference kinds.
inline constexpr uint8_t kShortAddressBits = 14;
inline constexpr uint8_t kDynamicAddressBits = 21;
inline constexpr uint8_t kLengthBits = 8;

using common::IoCount;

struct Header {
  uint16_t Version = kVersion;
  bool NoCompression = false;

  // Writes Version (2 bytes, big-endian) then 1 or 0.
  IoCount WriteTo(common::Writer& w) const;
  // Reads exactly 3 bytes; byte 2 must be 0 or 1 ("expected 0 or 1").
  IoCount ReadFrom(common::ByteReader& r);
};

// A kind of back reference (see the file comment).
struct BackrefType {
  uint8_t Delimiter = 0;
  uint8_t NbBitsAddress = 0;
  uint8_t NbBitsLength = 0;
  uint8_t NbBitsBackRef = 0;
  int nbBytesBackRef = 0;
  int maxAddress = 0;
  int maxLength = 0;
  int DictLen = 0;
};

BackrefType newBackRefType(uint8_t symbol, uint8_t nbBitsAddress, uint8_t nbBitsLength, int dictLen) noexcept;
BackrefType NewShortBackrefType() noexcept;
BackrefType NewDynamicBackrefType(int dictLen) noexcept;

// Bit sinks. The compressor takes its sink as a template parameter, so each
// symbol is an inlined call; a sink is any type with these two members, and
// its failures stay inside it.
//
// The real sink: a bit writer over a byte buffer.
class bitWriterSink {
 public:
  explicit bitWriterSink(common::BitWriter& bw) noexcept : bw_(&bw) {}
  void TryWriteBits(uint64_t v, uint8_t nbBits) { bw_->writeBits(v, nbBits); }
  void TryWriteByte(uint8_t b) { bw_->writeByte(b); }

 private:
  common::BitWriter* bw_;
};

// Counts the bits a stream would take.
class bitCounterWriter {
 public:
  void TryWriteBits(uint64_t, uint8_t nbBits) noexcept { nbBits_ += nbBits; }
  void TryWriteByte(uint8_t) noexcept { nbBits_ += 8; }
  [[nodiscard]] int64_t nbBits() const noexcept { return nbBits_; }
  [[nodiscard]] int64_t Len() const noexcept { return (nbBits_ + 7) / 8; }

 private:
  int64_t nbBits_ = 0;
};

// A back reference. Decoding: address is the distance. Encoding: address is
// the absolute source position (input position for the short kind, position
// in dictionary ++ input for the dynamic kind).
struct backref {
  int address = -1;
  int length = -1;
  BackrefType bType;

  // Delimiter, length-1, then the distance-1 to the next input byte i; each
  // value is cut to its field width, so callers keep them in range.
  template <typename Sink>
  void writeTo(Sink& w, int i) const {
    w.TryWriteByte(bType.Delimiter);
    const uint64_t lenMask = (uint64_t{1} << bType.NbBitsLength) - 1;
    const uint64_t addrMask = (uint64_t{1} << bType.NbBitsAddress) - 1;
    w.TryWriteBits(static_cast<uint64_t>(length - 1) & lenMask, bType.NbBitsLength);
    w.TryWriteBits(static_cast<uint64_t>(int64_t{i} + bType.DictLen - address - 1) & addrMask, bType.NbBitsAddress);
  }
  // Reads length and distance after the delimiter.
  common::Error readFrom(common::BitReader& r);
  // Bits saved against literals; the smallest value when there is no reference.
  [[nodiscard]] int64_t savings() const noexcept {
    return length < 0 ? INT64_MIN : int64_t{8} * length - bType.NbBitsBackRef;
  }
};

// The record printed with field names ({address:3 length:4 bType:{...}}) and
// without ({3 4 {...}}).
std::string formatPlusV(const backref& b);
std::string formatV(const backref& b);

// Decodes a whole stream against the dictionary (augmented here).
common::Result<common::Bytes> Decompress(common::ByteView data, common::ByteView dict);
// The same decoding into `out`, used as storage: the decoded bytes are its
// first n bytes, n returned; its size only grows (to room for the output and
// some headroom) and the bytes after n are unspecified. Same errors as
// Decompress.
common::Result<size_t> DecompressInto(common::ByteView data, common::ByteView dict, common::Bytes& out);

}  // namespace lzss
