// SPDX-License-Identifier: Apache-2.0
// The hash registry: the hashers the blob code asks for, by a small integer
// id (`Hash`), behind one byte interface (`Hasher`) that the checksums take.
// It holds exactly the hashers in use: MiMC over the BLS12-377 scalar field
// (mimc/), which the dictionary and packed-data checksums use.
//
// Asking for an id the registry does not hold is a programming error: the
// process stops with a message naming the id.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "common/error.hpp"
#include "common/io.hpp"

namespace hash {

// A stateful hasher over byte input.
class Hasher {
 public:
  virtual ~Hasher() = default;
  // Absorbs p; returns its length, or 0 and an error.
  virtual common::Result<size_t> Write(common::ByteView p) = 0;
  // Returns b with the digest appended.
  virtual common::Bytes Sum(common::ByteView b) = 0;
  virtual void Reset() = 0;
  [[nodiscard]] virtual size_t Size() const noexcept = 0;       // digest bytes
  [[nodiscard]] virtual size_t BlockSize() const noexcept = 0;  // preferred input block
};

// Number of hashers in the registry.
inline constexpr unsigned kNbHashes = 1;

struct Hash {
  unsigned id = 0;

  // The id's name; "unknown hash function" for an id the registry lacks.
  [[nodiscard]] std::string_view String() const noexcept;
  // A fresh hasher; stops the process for an id the registry lacks.
  [[nodiscard]] std::unique_ptr<Hasher> New() const;

  friend bool operator==(Hash, Hash) = default;
};

inline constexpr Hash MIMC_BLS12_377{0};

}  // namespace hash
