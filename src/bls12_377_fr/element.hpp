// SPDX-License-Identifier: Apache-2.0
// Elements of the BLS12-377 scalar field, modulo the 253-bit prime
//   r = 0x12ab655e9a2ca55660b44d1e5c37b00159aa76fed00000010a11800000000001.
//
// An Element holds four 64-bit limbs, least significant first, in Montgomery
// form: the value v is stored as v * 2^256 mod r. Multiplication is the
// interleaved (CIOS) Montgomery product; because the top limb of r is below
// 2^62 the final carry word is never needed ("no-carry" variant), and every
// result is reduced to [0, r) by one conditional subtraction (branch-free in
// Add, where the outcome is a coin toss).
//
// Visible encodings: the canonical 32-byte big-endian form (values >= r are
// refused, never reduced) and SetBytes, which reads a big-endian byte string
// of any length and reduces it modulo r.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/error.hpp"
#include "common/io.hpp"

namespace bls12_377_fr {

__extension__ typedef unsigned __int128 uint128;

inline constexpr size_t kLimbs = 4;
inline constexpr size_t kBytes = 32;  // canonical encoding size

using Limbs = std::array<uint64_t, kLimbs>;

// The modulus r, least significant limb first.
inline constexpr Limbs kModulus = {0x0a11800000000001ULL, 0x59aa76fed0000001ULL, 0x60b44d1e5c37b001ULL,
                                   0x12ab655e9a2ca556ULL};

namespace detail {

// -r^-1 mod 2^64, by Newton iteration (each step doubles the correct bits).
constexpr uint64_t negInverse(uint64_t q0) {
  uint64_t inv = 1;
  for (int i = 0; i < 6; ++i) inv *= 2 - q0 * inv;
  return ~inv + 1;
}

constexpr bool geq(const Limbs& a, const Limbs& b) {
  for (size_t i = kLimbs; i-- > 0;) {
    if (a[i] != b[i]) return a[i] > b[i];
  }
  return true;
}

constexpr void subInPlace(Limbs& a, const Limbs& b) {
  uint64_t borrow = 0;
  for (size_t i = 0; i < kLimbs; ++i) {
    const uint128 d = static_cast<uint128>(a[i]) - b[i] - borrow;
    a[i] = static_cast<uint64_t>(d);
    borrow = static_cast<uint64_t>(d >> 64) & 1;
  }
}

// z - r when z >= r, else z, for z < 2r; branch-free (the outcome is data
// dependent and would mispredict half of the time).
inline Limbs reduceOnce(uint64_t z0, uint64_t z1, uint64_t z2, uint64_t z3) noexcept {
  uint64_t borrow = 0;
  const auto sub = [&borrow](uint64_t a, uint64_t b) {
    const uint128 d = static_cast<uint128>(a) - b - borrow;
    borrow = static_cast<uint64_t>(d >> 64) & 1;
    return static_cast<uint64_t>(d);
  };
  const uint64_t d0 = sub(z0, kModulus[0]);
  const uint64_t d1 = sub(z1, kModulus[1]);
  const uint64_t d2 = sub(z2, kModulus[2]);
  const uint64_t d3 = sub(z3, kModulus[3]);
  const uint64_t keep = 0 - borrow;  // all ones when z < r
  return {(z0 & keep) | (d0 & ~keep), (z1 & keep) | (d1 & ~keep), (z2 & keep) | (d2 & ~keep),
          (z3 & keep) | (d3 & ~keep)};
}

// 2^k mod r for a limb value below r, by repeated modular doubling.
constexpr Limbs powerOfTwoModR(int k) {
  Limbs x = {1, 0, 0, 0};
  for (int i = 0; i < k; ++i) {
    uint64_t carry = 0;
    for (size_t j = 0; j < kLimbs; ++j) {
      const uint64_t next = x[j] >> 63;
      x[j] = (x[j] << 1) | carry;
      carry = next;
    }
    if (geq(x, kModulus)) subInPlace(x, kModulus);
  }
  return x;
}

}  // namespace detail

inline constexpr uint64_t kNegInv = detail::negInverse(kModulus[0]);
inline constexpr Limbs kR2 = detail::powerOfTwoModR(512);  // 2^512 mod r: Montgomery form of 2^256
inline constexpr Limbs kOneMont = detail::powerOfTwoModR(256);

struct Element {
  Limbs limbs{};  // Montgomery form, < r

  static constexpr Element Zero() noexcept { return {}; }
  static constexpr Element One() noexcept { return {kOneMont}; }
  static Element FromUint64(uint64_t v) noexcept;
  // The element of a canonical (already reduced) limb value.
  static Element FromCanonical(const Limbs& v) noexcept;

  // Reads b as a big-endian unsigned integer of any length, reduced mod r.
  Element& SetBytes(common::ByteView b) noexcept;
  // The canonical 32-byte big-endian form.
  [[nodiscard]] std::array<uint8_t, kBytes> Bytes() const noexcept;
  // The value as canonical limbs (not Montgomery form).
  [[nodiscard]] Limbs Canonical() const noexcept;

  [[nodiscard]] bool IsZero() const noexcept { return (limbs[0] | limbs[1] | limbs[2] | limbs[3]) == 0; }
  friend bool operator==(const Element&, const Element&) = default;
};

namespace detail {

// hi:lo = a * b + c
inline uint64_t madd1(uint64_t a, uint64_t b, uint64_t c, uint64_t& lo) noexcept {
  const uint128 p = static_cast<uint128>(a) * b;
  uint64_t hi = static_cast<uint64_t>(p >> 64);
  hi += __builtin_add_overflow(static_cast<uint64_t>(p), c, &lo);
  return hi;
}

// hi:lo = a * b + c + d (cannot overflow 128 bits)
inline uint64_t madd2(uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t& lo) noexcept {
  const uint128 p = static_cast<uint128>(a) * b;
  uint64_t hi = static_cast<uint64_t>(p >> 64);
  uint64_t s;
  hi += __builtin_add_overflow(c, d, &s);
  hi += __builtin_add_overflow(static_cast<uint64_t>(p), s, &lo);
  return hi;
}

}  // namespace detail

// Montgomery product x * y * 2^-256 mod r of two values below r. The 64-bit
// helpers with explicit carries compile to far tighter code than whole
// 128-bit sums, which GCC keeps spilling to the stack.
inline Limbs montMul(const Limbs& x, const Limbs& y) noexcept {
  using detail::madd1;
  using detail::madd2;
  uint64_t t0 = 0, t1 = 0, t2 = 0, t3 = 0;
  for (size_t i = 0; i < kLimbs; ++i) {
    uint64_t lo;
    uint64_t a = madd1(y[i], x[0], t0, t0);
    const uint64_t m = t0 * kNegInv;
    uint64_t c = madd1(m, kModulus[0], t0, lo);  // low word is zero by the choice of m
    a = madd2(y[i], x[1], a, t1, t1);
    c = madd2(m, kModulus[1], c, t1, t0);
    a = madd2(y[i], x[2], a, t2, t2);
    c = madd2(m, kModulus[2], c, t2, t1);
    a = madd2(y[i], x[3], a, t3, t3);
    c = madd2(m, kModulus[3], c, t3, t2);
    t3 = c + a;  // no carry out: the top limb of r is below 2^62
  }
  Limbs z = {t0, t1, t2, t3};
  if (detail::geq(z, kModulus)) detail::subInPlace(z, kModulus);
  return z;
}

inline Element Mul(const Element& a, const Element& b) noexcept { return {montMul(a.limbs, b.limbs)}; }
inline Element Square(const Element& a) noexcept { return {montMul(a.limbs, a.limbs)}; }

inline Element Add(const Element& a, const Element& b) noexcept {
  // a + b < 2r < 2^254: no carry out of the top limb.
  Element z;
  uint64_t carry = 0;
  for (size_t i = 0; i < kLimbs; ++i) {
    const uint128 s = static_cast<uint128>(a.limbs[i]) + b.limbs[i] + carry;
    z.limbs[i] = static_cast<uint64_t>(s);
    carry = static_cast<uint64_t>(s >> 64);
  }
  return {detail::reduceOnce(z.limbs[0], z.limbs[1], z.limbs[2], z.limbs[3])};
}

inline Element Sub(const Element& a, const Element& b) noexcept {
  Element z;
  uint64_t borrow = 0;
  for (size_t i = 0; i < kLimbs; ++i) {
    const uint128 d = static_cast<uint128>(a.limbs[i]) - b.limbs[i] - borrow;
    z.limbs[i] = static_cast<uint64_t>(d);
    borrow = static_cast<uint64_t>(d >> 64) & 1;
  }
  if (borrow) {
    uint64_t carry = 0;
    for (size_t i = 0; i < kLimbs; ++i) {
      const uint128 s = static_cast<uint128>(z.limbs[i]) + kModulus[i] + carry;
      z.limbs[i] = static_cast<uint64_t>(s);
      carry = static_cast<uint64_t>(s >> 64);
    }
  }
  return z;
}

inline Element operator+(const Element& a, const Element& b) noexcept { return Add(a, b); }
inline Element operator-(const Element& a, const Element& b) noexcept { return Sub(a, b); }
inline Element operator*(const Element& a, const Element& b) noexcept { return Mul(a, b); }

// An element encoding of 32-byte blocks. Only the canonical big-endian one exists.
class ByteOrder {
 public:
  // Decodes a 32-byte block; "invalid fr.Element encoding" when its value is r or more.
  [[nodiscard]] virtual common::Result<bls12_377_fr::Element> Element(std::span<const uint8_t, kBytes> b) const = 0;
  virtual void PutElement(std::span<uint8_t, kBytes> out, const bls12_377_fr::Element& e) const noexcept = 0;
  [[nodiscard]] virtual std::string_view String() const noexcept = 0;

 protected:
  ~ByteOrder() = default;
};

// The canonical big-endian encoding ("BigEndian").
const ByteOrder& BigEndian() noexcept;

// The shared decoding failure.
const common::Error& ErrInvalidEncoding();

}  // namespace bls12_377_fr
