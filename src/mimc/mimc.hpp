// SPDX-License-Identifier: Apache-2.0
// MiMC over the BLS12-377 scalar field, Miyaguchi-Preneel chaining.
//
// Round constants: b = Keccak-256("seed"); then 62 times b = Keccak-256(b)
// (the raw 32-byte digest) and c[i] = b read big-endian, reduced mod r.
// They are computed once per process, on first use, behind std::call_once.
//
// Encryption of m under key k: x = m; for each round i, t = x + k + c[i] and
// x = t^17 (four squarings and one multiplication); the result is x + k.
// Chaining over the written elements m1..mn: h0 = 0,
// h_i = E(h_{i-1}, m_i) + h_{i-1} + m_i; the digest is h_n in canonical
// 32-byte big-endian form.
//
// Byte interface: Write takes 32-byte blocks, each the canonical encoding of
// an element (a value >= r is refused); a non-empty input shorter than 32
// bytes is read as a small big-endian number. Elements wait in `data` until
// Sum folds them into `h`; `h` keeps the result, so a second Sum repeats it
// and later writes continue the chain. Only Reset returns to zero.
//
// The digest has the byte interface of the hash registry's Hasher without
// knowing the registry: the registry (hash/) wraps it, so the dependency runs
// one way, hash -> mimc.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "bls12_377_fr/element.hpp"
#include "common/error.hpp"
#include "common/io.hpp"

namespace mimc {

inline constexpr int kRounds = 62;
inline constexpr size_t kBlockSize = bls12_377_fr::kBytes;
inline constexpr const char* kSeed = "seed";

struct mimcConfig {
  const bls12_377_fr::ByteOrder* byteOrder = &bls12_377_fr::BigEndian();
};
using Option = std::function<void(mimcConfig&)>;

// Decode 32-byte blocks with the given encoding (the default is big-endian).
Option WithByteOrder(const bls12_377_fr::ByteOrder& order);

// The round constants (computed on first call).
const std::array<bls12_377_fr::Element, kRounds>& mimcConstants();
// The round constants as canonical 32-byte big-endian integers.
std::vector<std::array<uint8_t, bls12_377_fr::kBytes>> GetConstants();

// The MiMC encryption of m under key k.
bls12_377_fr::Element encrypt(const bls12_377_fr::Element& m, const bls12_377_fr::Element& k) noexcept;

class Digest final {
 public:
  explicit Digest(const mimcConfig& cfg = {}) : byteOrder_(cfg.byteOrder) {}

  [[nodiscard]] common::Result<size_t> Write(common::ByteView p);
  [[nodiscard]] common::Bytes Sum(common::ByteView b);
  void Reset() noexcept {
    h_ = bls12_377_fr::Element::Zero();
    data_.clear();
  }
  [[nodiscard]] size_t Size() const noexcept { return bls12_377_fr::kBytes; }
  [[nodiscard]] size_t BlockSize() const noexcept { return kBlockSize; }

  // Folds the pending elements into h and returns it.
  bls12_377_fr::Element checksum() noexcept;

 private:
  bls12_377_fr::Element h_;
  std::vector<bls12_377_fr::Element> data_;
  const bls12_377_fr::ByteOrder* byteOrder_;
};

std::unique_ptr<Digest> NewMiMC(std::span<const Option> options = {});

}  // namespace mimc
