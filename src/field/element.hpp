// Elements of the BLS12-377 scalar field, modulo the 253-bit prime
//   r = 0x12ab655e9a2ca55660b44d1e5c37b00159aa76fed00000010a11800000000001.
//
// An Element holds four 64-bit limbs, least significant first, in Montgomery
// form: the value v is stored as v * 2^256 mod r. Multiplication is the
// interleaved (CIOS) Montgomery product; because the top limb of r is below
// 2^62 the final carry word is never needed ("no-carry" variant), and every
// result is reduced to [0, r) by one conditional subtraction.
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

namespace fr {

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
  std::array<uint8_t, kBytes> Bytes() const noexcept;
  // The value as canonical limbs (not Montgomery form).
  Limbs Canonical() const noexcept;

  bool IsZero() const noexcept { return (limbs[0] | limbs[1] | limbs[2] | limbs[3]) == 0; }
  friend bool operator==(const Element&, const Element&) = default;
};

// Montgomery product a * b * 2^-256 mod r of two values below r.
inline Limbs montMul(const Limbs& x, const Limbs& y) noexcept {
  uint64_t t[kLimbs] = {0, 0, 0, 0};
  for (size_t i = 0; i < kLimbs; ++i) {
    uint128 p = static_cast<uint128>(x[0]) * y[i] + t[0];
    uint64_t a = static_cast<uint64_t>(p >> 64);
    const uint64_t t0 = static_cast<uint64_t>(p);
    const uint64_t m = t0 * kNegInv;
    uint128 c = static_cast<uint128>(m) * kModulus[0] + t0;
    uint64_t carry = static_cast<uint64_t>(c >> 64);
    for (size_t j = 1; j < kLimbs; ++j) {
      p = static_cast<uint128>(x[j]) * y[i] + t[j] + a;
      a = static_cast<uint64_t>(p >> 64);
      c = static_cast<uint128>(m) * kModulus[j] + static_cast<uint64_t>(p) + carry;
      carry = static_cast<uint64_t>(c >> 64);
      t[j - 1] = static_cast<uint64_t>(c);
    }
    t[kLimbs - 1] = carry + a;
  }
  Limbs z = {t[0], t[1], t[2], t[3]};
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
  if (detail::geq(z.limbs, kModulus)) detail::subInPlace(z.limbs, kModulus);
  return z;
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
  virtual common::Result<fr::Element> Element(std::span<const uint8_t, kBytes> b) const = 0;
  virtual void PutElement(std::span<uint8_t, kBytes> out, const fr::Element& e) const noexcept = 0;
  virtual std::string_view String() const noexcept = 0;

 protected:
  ~ByteOrder() = default;
};

// The canonical big-endian encoding ("BigEndian").
const ByteOrder& BigEndian() noexcept;

// The shared decoding failure.
const common::Error& ErrInvalidEncoding();

}  // namespace fr
