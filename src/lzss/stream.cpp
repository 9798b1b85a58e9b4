// SPDX-License-Identifier: Apache-2.0
// Header serialisation, back-reference kinds and records.
#include <fmt/format.h>

#include "lzss/stream.hpp"

namespace lzss {

// Moves the 3-byte header and the back-reference fields between memory and stream form. The
// factories derive a BackrefType's sizes from its two field widths, and backref::readFrom takes
// its widths from bType, so bType must be set first and the delimiter already consumed. Header
// calls return a byte count beside the error: WriteTo gives 0 when the version fails and 2 when
// the flag does.
IoCount Header::WriteTo(common::Writer& w) const {
  const uint8_t version[2] = {static_cast<uint8_t>(Version >> 8), static_cast<uint8_t>(Version)};
  if (auto err = w.write(version)) return {0, err};
  const uint8_t flag[1] = {static_cast<uint8_t>(NoCompression ? 1 : 0)};
  if (auto err = w.write(flag)) return {2, err};
  return {3, {}};
}

IoCount Header::ReadFrom(common::ByteReader& r) {
  uint8_t b[kHeaderSize];
  if (auto err = r.readFull(b)) return {0, err};
  Version = static_cast<uint16_t>((b[0] << 8) | b[1]);
  switch (b[2]) {
    case 0: NoCompression = false; return {3, {}};
    case 1: NoCompression = true; return {3, {}};
    // The count is still 3 and Version already holds the value read, so only the error marks the
    // header as bad.
    default: NoCompression = false; return {3, common::Error("expected 0 or 1")};
  }
}

BackrefType newBackRefType(uint8_t symbol, uint8_t nbBitsAddress, uint8_t nbBitsLength, int dictLen) noexcept {
  BackrefType t;
  t.Delimiter = symbol;
  t.NbBitsAddress = nbBitsAddress;
  t.NbBitsLength = nbBitsLength;
  // The 8 is the delimiter: 8 + 14 + 8 = 30 bits for the short kind, 8 + 21 + 8 = 37 for the
  // dynamic one.
  t.NbBitsBackRef = static_cast<uint8_t>(8 + nbBitsAddress + nbBitsLength);
  // Rounded up to whole bytes: 30 bits give 4, 37 give 5.
  t.nbBytesBackRef = (t.NbBitsBackRef + 7) / 8;
  t.maxAddress = 1 << nbBitsAddress;
  t.maxLength = 1 << nbBitsLength;
  t.DictLen = dictLen;
  return t;
}

BackrefType NewShortBackrefType() noexcept {
  return newBackRefType(kShortDelimiter, kShortAddressBits, kLengthBits, 0);
}
BackrefType NewDynamicBackrefType(int dictLen) noexcept {
  return newBackRefType(kDynamicDelimiter, kDynamicAddressBits, kLengthBits, dictLen);
}

common::Error backref::readFrom(common::BitReader& r) {
  const uint64_t len = r.readBits(bType.NbBitsLength);
  if (r.failed()) return r.error();
  const uint64_t dist = r.readBits(bType.NbBitsAddress);
  if (r.failed()) return r.error();
  // Fields hold the value minus one, so a stored 255 is length 256. Both are assigned after both
  // reads succeed; a failed read leaves the record unchanged.
  length = static_cast<int>(len) + 1;
  address = static_cast<int>(dist) + 1;
  if (length <= 0 || address < 0) return common::Error("invalid back reference: " + formatV(*this));
  return {};
}

std::string formatPlusV(const backref& b) {
  const BackrefType& t = b.bType;
  return fmt::format(
      "{{address:{} length:{} bType:{{Delimiter:{} NbBitsAddress:{} NbBitsLength:{} NbBitsBackRef:{} "
      "nbBytesBackRef:{} maxAddress:{} maxLength:{} DictLen:{}}}}}",
      b.address, b.length, t.Delimiter, t.NbBitsAddress, t.NbBitsLength, t.NbBitsBackRef, t.nbBytesBackRef,
      t.maxAddress, t.maxLength, t.DictLen);
}

std::string formatV(const backref& b) {
  const BackrefType& t = b.bType;
  return fmt::format("{{{} {} {{{} {} {} {} {} {} {} {}}}}}", b.address, b.length, t.Delimiter, t.NbBitsAddress,
                     t.NbBitsLength, t.NbBitsBackRef, t.nbBytesBackRef, t.maxAddress, t.maxLength, t.DictLen);
}

}  // namespace lzss
