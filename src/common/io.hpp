// SPDX-License-Identifier: Apache-2.0
// Byte sources and sinks over memory.
//
// ByteReader is a positioned reader over a borrowed byte view. Its full reads
// follow the usual end-of-data rules that surface in many messages:
//   - nothing left at all          -> "EOF"
//   - fewer bytes than asked for   -> "unexpected EOF" (the bytes that were
//                                     there are consumed)
// A position may be moved past the end by skip(); reads then find nothing.
//
// Writer is a byte sink that may refuse a write; VectorWriter appends to a
// std::vector and never fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace common {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline ByteView asBytes(std::string_view s) noexcept { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// A byte count with the error that stopped the transfer, if any (the result
// of the WriteTo / ReadFrom pairs).
struct IoCount {
  int64_t n = 0;
  Error err;
};

class ByteReader {
 public:
  constexpr ByteReader() noexcept = default;
  constexpr explicit ByteReader(ByteView data) noexcept : data_(data) {}

  // Bytes not yet read (0 when the position is at or past the end).
  [[nodiscard]] size_t remaining() const noexcept { return pos_ < data_.size() ? data_.size() - pos_ : 0; }
  [[nodiscard]] bool empty() const noexcept { return remaining() == 0; }
  [[nodiscard]] size_t position() const noexcept { return pos_; }
  void seek(size_t pos) noexcept { pos_ = pos; }
  [[nodiscard]] ByteView data() const noexcept { return data_; }
  // The unread bytes as a view.
  [[nodiscard]] ByteView rest() const noexcept { return remaining() ? data_.subspan(pos_) : ByteView{}; }

  // Fills all of out, or fails with EOF / unexpected EOF (see above).
  Error readFull(std::span<uint8_t> out) noexcept;
  // Reads up to out.size() bytes; returns how many were read.
  size_t readSome(std::span<uint8_t> out) noexcept;
  // Reads one byte; false when nothing is left.
  bool readByte(uint8_t& b) noexcept;
  // Steps back one byte (after a successful readByte).
  void unreadByte() noexcept {
    if (pos_ > 0) --pos_;
  }
  // Moves the position forward by n, possibly past the end.
  void skip(size_t n) noexcept { pos_ += n; }
  // Big-endian unsigned integer of n (<= 8) bytes.
  Error readBigEndian(size_t n, uint64_t& out) noexcept;
  // Little-endian unsigned integer of n (<= 8) bytes.
  Error readLittleEndian(size_t n, uint64_t& out) noexcept;

 private:
  ByteView data_;
  size_t pos_ = 0;
};

class Writer {
 public:
  virtual ~Writer() = default;
  virtual Error write(ByteView b) = 0;
};

class VectorWriter final : public Writer {
 public:
  explicit VectorWriter(Bytes& out) noexcept : out_(out) {}
  Error write(ByteView b) override {
    out_.insert(out_.end(), b.begin(), b.end());
    return {};
  }

 private:
  Bytes& out_;
};

// Appends v as n big-endian bytes.
inline void putBigEndian(Bytes& out, uint64_t v, size_t n) {
  for (size_t i = n; i-- > 0;) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace common
