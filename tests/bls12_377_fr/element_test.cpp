// SPDX-License-Identifier: Apache-2.0
// BLS12-377 scalar field elements checked against GMP on random operands.
#include "bls12_377_fr/element.hpp"

#include <gmp.h>
#include <gtest/gtest.h>

#include <random>

#include "common/hex.hpp"

namespace {

using bls12_377_fr::Element;

// Computes expected results with GMP integers modulo r, encodes them as 32 big-endian bytes and
// compares them with what the field element gives back. The fixture parses the modulus below into
// r before each test, and randomElement hands out one value in both forms, so both sides work on
// the same operand.
const char* const kModulusHex = "12ab655e9a2ca55660b44d1e5c37b00159aa76fed00000010a11800000000001";

// Owns the limbs of one GMP integer. A copy would share them and the second destructor would free
// them again, so copying is deleted.
struct Mpz {
  mpz_t v;
  Mpz() { mpz_init(v); }
  ~Mpz() { mpz_clear(v); }
  Mpz(const Mpz&) = delete;
  Mpz& operator=(const Mpz&) = delete;
};

void toMpz(Mpz& out, common::ByteView bigEndian) { mpz_import(out.v, bigEndian.size(), 1, 1, 1, 0, bigEndian.data()); }

// GMP exports no leading zero bytes, and none at all for zero, so the n bytes go to the end of a
// zeroed array: 258 gives n = 2 and lands as 01 02 in out[30] and out[31]. x must fit in 32 bytes.
std::array<uint8_t, 32> toBytes32(const Mpz& x) {
  std::array<uint8_t, 32> out{};
  size_t n = 0;
  uint8_t buf[64];
  mpz_export(buf, &n, 1, 1, 1, 0, x.v);
  EXPECT_LE(n, 32u);
  std::copy(buf, buf + n, out.begin() + static_cast<long>(32 - n));
  return out;
}

class FieldVsGmp : public ::testing::Test {
 protected:
  void SetUp() override { mpz_set_str(r.v, kModulusHex, 16); }

  // A random value below r, as GMP and as an element (via the canonical decoder).
  Element randomElement(Mpz& out) {
    std::array<uint8_t, 32> b;
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    toMpz(out, b);
    // The canonical decoder refuses r and above, so the 256-bit draw is reduced first.
    mpz_mod(out.v, out.v, r.v);
    auto e = bls12_377_fr::BigEndian().Element(toBytes32(out));
    if (!e) {
      ADD_FAILURE() << e.error().text();
      return {};
    }
    return *e;
  }

  Mpz r;
  // Fixed seed: gtest builds a new fixture for each test, so each one starts the same sequence.
  std::mt19937_64 rng{2024};
};

TEST_F(FieldVsGmp, MulAddSubOnRandomOperands) {
  for (int i = 0; i < 2000; ++i) {
    Mpz a, b, want;
    const Element x = randomElement(a);
    const Element y = randomElement(b);
    mpz_mul(want.v, a.v, b.v);
    mpz_mod(want.v, want.v, r.v);
    ASSERT_EQ(Mul(x, y).Bytes(), toBytes32(want)) << i;
    mpz_add(want.v, a.v, b.v);
    mpz_mod(want.v, want.v, r.v);
    ASSERT_EQ(Add(x, y).Bytes(), toBytes32(want)) << i;
    mpz_sub(want.v, a.v, b.v);
    // a - b can be negative; mpz_mod still returns a value in 0..r-1, so -1 becomes r-1.
    mpz_mod(want.v, want.v, r.v);
    ASSERT_EQ(Sub(x, y).Bytes(), toBytes32(want)) << i;
  }
}

TEST_F(FieldVsGmp, ExtremeOperands) {
  Mpz rm1, want;
  mpz_sub_ui(rm1.v, r.v, 1);
  const Element top = *bls12_377_fr::BigEndian().Element(toBytes32(rm1));
  mpz_mul(want.v, rm1.v, rm1.v);
  mpz_mod(want.v, want.v, r.v);
  EXPECT_EQ(Square(top).Bytes(), toBytes32(want));  // (r-1)^2 = 1
  EXPECT_EQ(Square(top), Element::One());
  EXPECT_TRUE(Add(top, Element::One()).IsZero());
  EXPECT_EQ(Sub(Element::Zero(), Element::One()), top);
  EXPECT_EQ(Mul(Element::FromUint64(6), Element::FromUint64(7)), Element::FromUint64(42));
}

TEST_F(FieldVsGmp, SetBytesReducesWideStrings) {
  for (size_t len : {0, 1, 31, 32, 33, 63, 64, 65, 100, 200}) {
    for (int rep = 0; rep < 20; ++rep) {
      common::Bytes b(len);
      for (auto& x : b) x = static_cast<uint8_t>(rng());
      // All ones is the largest value of its length; from 32 bytes on it exceeds r and must be
      // reduced.
      if (rep == 0) std::fill(b.begin(), b.end(), 0xFF);
      Mpz want;
      toMpz(want, b);
      mpz_mod(want.v, want.v, r.v);
      Element e;
      EXPECT_EQ(e.SetBytes(b).Bytes(), toBytes32(want)) << len;
    }
  }
}

TEST_F(FieldVsGmp, CanonicalEncodingRefusesRAndAbove) {
  Mpz v;
  mpz_sub_ui(v.v, r.v, 1);
  const auto rm1 = toBytes32(v);
  auto ok = bls12_377_fr::BigEndian().Element(rm1);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->Bytes(), rm1);
  std::array<uint8_t, 32> back{};
  bls12_377_fr::BigEndian().PutElement(back, *ok);
  EXPECT_EQ(back, rm1);
  EXPECT_EQ(bls12_377_fr::BigEndian().String(), "BigEndian");

  std::array<uint8_t, 32> all{};
  all.fill(0xFF);
  for (const auto& bad : {toBytes32(r), all}) {
    auto e = bls12_377_fr::BigEndian().Element(bad);
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error().text(), "invalid fr.Element encoding");
  }
  // SetBytes reduces where the canonical decoder refuses: r -> 0.
  Element e;
  EXPECT_TRUE(e.SetBytes(toBytes32(r)).IsZero());
}

}  // namespace
