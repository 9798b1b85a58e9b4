// SPDX-License-Identifier: Apache-2.0
// The hash registry: a fixed table of hasher constructors indexed by a small
// integer id (`Hash`). The table is filled once while the library starts and
// only read afterwards; this library registers MiMC over the BLS12-377 scalar
// field at id 2, the only id the blob code asks for.
//
// Asking for an id without a constructor is a programming error: the process
// stops with a message naming the id and the package that would provide it.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "common/error.hpp"
#include "common/flavor.hpp"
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

using Constructor = std::unique_ptr<Hasher> (*)();

// Number of slots of the table.
inline constexpr unsigned kNbHashes = 19;
// The decompressor library names only the first seven ids.
inline constexpr unsigned kNbHashesExpander = 7;

struct Hash {
  unsigned id = 0;

  // The id's name; "unknown hash function" beyond the flavor's table.
  [[nodiscard]] std::string_view String(common::Flavor flavor = common::Flavor::Squeezer) const noexcept;
  // True when a constructor is registered for the id.
  [[nodiscard]] bool Available() const noexcept;
  // A fresh hasher; stops the process when no constructor is registered.
  [[nodiscard]] std::unique_ptr<Hasher> New() const;

  friend bool operator==(Hash, Hash) = default;
};

inline constexpr Hash MIMC_BN254{0};
inline constexpr Hash MIMC_BLS12_381{1};
inline constexpr Hash MIMC_BLS12_377{2};
inline constexpr Hash MIMC_BW6_761{3};
inline constexpr Hash MIMC_BLS24_315{4};
inline constexpr Hash MIMC_BLS24_317{5};
inline constexpr Hash MIMC_BW6_633{6};
inline constexpr Hash MIMC_GRUMPKIN{7};
inline constexpr Hash POSEIDON2_BLS12_377{8};
inline constexpr Hash POSEIDON2_BLS12_381{9};
inline constexpr Hash POSEIDON2_BN254{10};
inline constexpr Hash POSEIDON2_GRUMPKIN{11};
inline constexpr Hash POSEIDON2_BW6_761{12};
inline constexpr Hash POSEIDON2_BW6_633{13};
inline constexpr Hash POSEIDON2_BLS24_315{14};
inline constexpr Hash POSEIDON2_BLS24_317{15};
inline constexpr Hash POSEIDON2_KOALABEAR{16};
inline constexpr Hash POSEIDON2_BABYBEAR{17};
inline constexpr Hash POSEIDON2_GOLDILOCKS{18};

// Files a constructor under an id of the table (at library start).
void RegisterHash(Hash h, Constructor c) noexcept;

}  // namespace hash
