// SPDX-License-Identifier: Apache-2.0
#include "common/io.hpp"

#include <algorithm>
#include <cstring>

namespace common {

// Copies bytes out of a borrowed view while advancing a position. readSome clamps to what remains,
// readFull turns its count into success or an end-of-data error, and the integer readers build on
// readFull.
Error ByteReader::readFull(std::span<uint8_t> out) noexcept {
  if (out.empty()) return {};
  const size_t n = readSome(out);
  if (n == out.size()) return {};
  return n == 0 ? ErrEOF() : ErrUnexpectedEOF();
}

size_t ByteReader::readSome(std::span<uint8_t> out) noexcept {
  const size_t n = std::min(out.size(), remaining());
  // After a skip past the end pos_ may exceed the view, so no pointer is formed when n is 0.
  if (n) std::memcpy(out.data(), data_.data() + pos_, n);
  pos_ += n;
  return n;
}

bool ByteReader::readByte(uint8_t& b) noexcept {
  if (remaining() == 0) return false;
  b = data_[pos_++];
  return true;
}

Error ByteReader::readBigEndian(size_t n, uint64_t& out) noexcept {
  uint8_t buf[8] = {};
  // n must not exceed the 8 bytes of buf; a failed read leaves out unchanged.
  if (auto e = readFull({buf, n})) return e;
  out = 0;
  for (size_t i = 0; i < n; ++i) out = (out << 8) | buf[i];
  return {};
}

Error ByteReader::readLittleEndian(size_t n, uint64_t& out) noexcept {
  uint8_t buf[8] = {};
  if (auto e = readFull({buf, n})) return e;
  out = 0;
  // Runs from the last byte down: 34 12 gives 0x12, then 0x1234.
  for (size_t i = n; i-- > 0;) out = (out << 8) | buf[i];
  return {};
}

}  // namespace common
