// SPDX-License-Identifier: Apache-2.0
// Conversions of BLS12-377 scalar field elements: to and from Montgomery
// form, the canonical 32-byte big-endian encoding, and reduction of big-endian
// byte strings of any length.
//
// SetBytes works through the string in 32-byte chunks from the most
// significant end (the first chunk takes the len mod 32 leading bytes):
// acc = acc * 2^256 + chunk, all mod r. Each chunk is below 2^256 < 16 r, so a
// few subtractions reduce it before it enters Montgomery form.
#include "bls12_377_fr/element.hpp"

#include <algorithm>

namespace bls12_377_fr {

namespace {

Limbs limbsFromBigEndian(const uint8_t* p, size_t n) noexcept {
  // n <= 32 bytes, right-aligned into 256 bits.
  Limbs v{};
  for (size_t i = 0; i < n; ++i) {
    const size_t bit = 8 * (n - 1 - i);
    v[bit / 64] |= static_cast<uint64_t>(p[i]) << (bit % 64);
  }
  return v;
}

Limbs reduceBelowModulus(Limbs v) noexcept {
  while (detail::geq(v, kModulus)) detail::subInPlace(v, kModulus);
  return v;
}

class BigEndianOrder final : public ByteOrder {
 public:
  common::Result<bls12_377_fr::Element> Element(std::span<const uint8_t, kBytes> b) const override {
    const Limbs v = limbsFromBigEndian(b.data(), kBytes);
    if (detail::geq(v, kModulus)) return ErrInvalidEncoding();
    return bls12_377_fr::Element::FromCanonical(v);
  }
  void PutElement(std::span<uint8_t, kBytes> out, const bls12_377_fr::Element& e) const noexcept override {
    const auto bytes = e.Bytes();
    std::copy(bytes.begin(), bytes.end(), out.begin());
  }
  [[nodiscard]] std::string_view String() const noexcept override { return "BigEndian"; }
};

}  // namespace

Element Element::FromCanonical(const Limbs& v) noexcept { return {montMul(v, kR2)}; }

Element Element::FromUint64(uint64_t v) noexcept { return FromCanonical({v, 0, 0, 0}); }

Element& Element::SetBytes(common::ByteView b) noexcept {
  Element acc;
  size_t pos = 0;
  size_t chunk = b.size() % kBytes;
  if (chunk == 0) chunk = kBytes;
  bool first = true;
  while (pos < b.size()) {
    const Element part = FromCanonical(reduceBelowModulus(limbsFromBigEndian(b.data() + pos, chunk)));
    acc = first ? part : Add(Element{montMul(acc.limbs, kR2)}, part);
    first = false;
    pos += chunk;
    chunk = kBytes;
  }
  *this = acc;
  return *this;
}

Limbs Element::Canonical() const noexcept { return montMul(limbs, {1, 0, 0, 0}); }

std::array<uint8_t, kBytes> Element::Bytes() const noexcept {
  const Limbs v = Canonical();
  std::array<uint8_t, kBytes> out{};
  for (size_t i = 0; i < kBytes; ++i) {
    const size_t bit = 8 * (kBytes - 1 - i);
    out[i] = static_cast<uint8_t>(v[bit / 64] >> (bit % 64));
  }
  return out;
}

const ByteOrder& BigEndian() noexcept {
  static const BigEndianOrder order;
  return order;
}

const common::Error& ErrInvalidEncoding() {
  static const common::Error e("invalid fr.Element encoding");
  return e;
}

}  // namespace bls12_377_fr
