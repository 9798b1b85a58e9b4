// SPDX-License-Identifier: Apache-2.0
// BigInt: minimal big-endian bytes; decimal printing through GMP.
#include "ethereum/bigint.hpp"

#include <gmp.h>

#include <algorithm>
#include <bit>

namespace ethereum {

BigInt BigInt::fromBytes(common::ByteView be) {
  size_t i = 0;
  while (i < be.size() && be[i] == 0) ++i;
  BigInt r;
  r.be_.assign(be.begin() + static_cast<std::ptrdiff_t>(i), be.end());
  return r;
}

BigInt BigInt::fromU64(uint64_t v) {
  uint8_t buf[8];
  for (int i = 7; i >= 0; --i, v >>= 8) buf[i] = static_cast<uint8_t>(v);
  return fromBytes(buf);
}

// Counts the lower bytes as 8 bits each and adds the width of the top byte, which is nonzero in
// the minimal form: 01 00 gives 8 + 1 = 9 bits.
size_t BigInt::bitLen() const noexcept {
  if (be_.empty()) return 0;
  return (be_.size() - 1) * 8 + static_cast<size_t>(std::bit_width(static_cast<unsigned>(be_[0])));
}

uint64_t BigInt::lowU64() const noexcept {
  uint64_t v = 0;
  const size_t n = std::min<size_t>(be_.size(), 8);
  for (size_t i = be_.size() - n; i < be_.size(); ++i) v = (v << 8) | be_[i];
  return v;
}

// Schoolbook subtraction from the last byte up, stopping once nothing is left to take. For 01 00
// minus 1, the last byte becomes FF with a borrow, the first becomes 00, and fromBytes strips it
// to FF.
BigInt BigInt::minusU64(uint64_t v) const {
  common::Bytes out = be_;
  uint64_t borrow = v;
  for (size_t i = out.size(); i-- > 0 && borrow != 0;) {
    const uint64_t sub = borrow & 0xFF;
    borrow >>= 8;
    if (out[i] >= sub) {
      out[i] = static_cast<uint8_t>(out[i] - sub);
    } else {
      out[i] = static_cast<uint8_t>(out[i] + 256 - sub);
      // Cannot overflow, since the shift above has just cleared the top byte.
      ++borrow;
    }
  }
  return fromBytes(out);
}

BigInt BigInt::half() const {
  common::Bytes out(be_.size());
  unsigned carry = 0;
  for (size_t i = 0; i < be_.size(); ++i) {
    // The low bit of the byte before becomes the top bit of this one: 01 03 (259) gives 00 81,
    // which is 129.
    out[i] = static_cast<uint8_t>((carry << 7) | (be_[i] >> 1));
    carry = be_[i] & 1u;
  }
  return fromBytes(out);
}

std::string BigInt::toDecimal() const {
  if (be_.empty()) return "0";
  if (fitsU64()) return std::to_string(lowU64());
  mpz_t z;
  mpz_init(z);
  mpz_import(z, be_.size(), 1, 1, 1, 0, be_.data());
  // mpz_sizeinbase leaves out the sign and the terminating NUL, hence + 2, and may be one digit
  // too high, so the string is cut to its real length below.
  std::string s(mpz_sizeinbase(z, 10) + 2, '\0');
  mpz_get_str(s.data(), 10, z);
  mpz_clear(z);
  s.resize(std::char_traits<char>::length(s.c_str()));
  return s;
}

std::strong_ordering operator<=>(const BigInt& a, const BigInt& b) noexcept {
  // Works only because both sides are minimal: without leading zeros, the longer number is the
  // larger.
  if (a.be_.size() != b.be_.size()) return a.be_.size() <=> b.be_.size();
  for (size_t i = 0; i < a.be_.size(); ++i)
    if (a.be_[i] != b.be_[i]) return a.be_[i] <=> b.be_[i];
  return std::strong_ordering::equal;
}

}  // namespace ethereum
