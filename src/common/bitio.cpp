/*
 * Copies whole bytes from the bit stream, starting at the byte that holds the current bit
 * position, and keeps a short read as a sticky error.
 */
#include "common/bitio.hpp"

#include <cstring>

namespace common {

Error BitReader::readAlignedBytes(std::span<uint8_t> out) noexcept {
  if (out.empty()) return {};
  if (err_) return err_;
  const size_t start = bitPos_ >> 3;
  const size_t avail = start < data_.size() ? data_.size() - start : 0;
  const size_t n = out.size() < avail ? out.size() : avail;
  if (n) std::memcpy(out.data(), data_.data() + start, n);
  bitPos_ += n * 8;
  if (n == out.size()) return {};
  // Nothing left gives EOF; a partial copy, say 3 of 8 bytes, gives unexpected EOF with those 3
  // already consumed.
  err_ = n == 0 ? ErrEOF() : ErrUnexpectedEOF();
  return err_;
}

}  // namespace common
