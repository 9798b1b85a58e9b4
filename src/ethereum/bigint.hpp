// SPDX-License-Identifier: Apache-2.0
// Arbitrary-size non-negative integers, as Ethereum records carry them.
//
// A BigInt is kept as its minimal big-endian byte string: no leading zero
// bytes, and zero is the empty string. That is exactly the content of an RLP
// integer, so encoding is a copy and decoding is a strip of leading zeros.
// Only the few operations the transaction codec needs are provided
// (comparison, bit length, low 64 bits, subtract a small value, halve, and
// decimal printing); decimal printing goes through GMP so that even very long
// values print in quasi-linear time.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

#include "common/io.hpp"

namespace ethereum {

class BigInt {
 public:
  BigInt() noexcept = default;  // zero

  // The big-endian bytes as a number; leading zero bytes are accepted and dropped.
  static BigInt fromBytes(common::ByteView be);
  static BigInt fromU64(uint64_t v);

  // Minimal big-endian bytes (empty for zero).
  [[nodiscard]] common::ByteView bytes() const noexcept { return be_; }
  [[nodiscard]] bool isZero() const noexcept { return be_.empty(); }
  // Number of significant bits (0 for zero).
  [[nodiscard]] size_t bitLen() const noexcept;
  // True when the value fits in 64 bits; lowU64 gives the low 64 bits in any case.
  [[nodiscard]] bool fitsU64() const noexcept { return be_.size() <= 8; }
  [[nodiscard]] uint64_t lowU64() const noexcept;

  // this - v; the caller makes sure that this >= v.
  [[nodiscard]] BigInt minusU64(uint64_t v) const;
  // this / 2, rounded down.
  [[nodiscard]] BigInt half() const;

  [[nodiscard]] std::string toDecimal() const;

  friend bool operator==(const BigInt& a, const BigInt& b) noexcept { return a.be_ == b.be_; }
  friend std::strong_ordering operator<=>(const BigInt& a, const BigInt& b) noexcept;

 private:
  common::Bytes be_;
};

}  // namespace ethereum
