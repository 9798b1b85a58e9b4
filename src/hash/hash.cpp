// SPDX-License-Identifier: Apache-2.0
// The hash registry table, and the registration of the hashers this library
// carries. The registration lives in this file on purpose: whatever links the
// registry also links the constructors filed in it. MiMC's digest knows
// nothing of the registry; a small adapter here gives it the Hasher interface.
#include "hash/hash.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "mimc/mimc.hpp"

namespace hash {

namespace {

struct Entry {
  std::string_view name;
  std::string_view package;  // the package that provides the constructor
};

constexpr std::array<Entry, kNbHashes> kEntries = {{
    {"MIMC_BN254", "ecc/bn254/fr/mimc"},
    {"MIMC_BLS12_381", "ecc/bls12-381/fr/mimc"},
    {"MIMC_BLS12_377", "ecc/bls12-377/fr/mimc"},
    {"MIMC_BW6_761", "ecc/bw6-761/fr/mimc"},
    {"MIMC_BLS24_315", "ecc/bls24-315/fr/mimc"},
    {"MIMC_BLS24_317", "ecc/bls24-317/fr/mimc"},
    {"MIMC_BW6_633", "ecc/bw6-633/fr/mimc"},
    {"MIMC_GRUMPKIN", "ecc/grumpkin/fr/mimc"},
    {"POSEIDON2_BLS12_377", "ecc/bls12-377/fr/poseidon2"},
    {"POSEIDON2_BLS12_381", "ecc/bls12-381/fr/poseidon2"},
    {"POSEIDON2_BN254", "ecc/bn254/fr/poseidon2"},
    {"POSEIDON2_GRUMPKIN", "ecc/grumpkin/fr/poseidon2"},
    {"POSEIDON2_BW6_761", "ecc/bw6-761/fr/poseidon2"},
    {"POSEIDON2_BW6_633", "ecc/bw6-633/fr/poseidon2"},
    {"POSEIDON2_BLS24_315", "ecc/bls24-315/fr/poseidon2"},
    {"POSEIDON2_BLS24_317", "ecc/bls24-317/fr/poseidon2"},
    {"POSEIDON2_KOALABEAR", "field/koalabear/poseidon2"},
    {"POSEIDON2_BABYBEAR", "field/babybear/poseidon2"},
    {"POSEIDON2_GOLDILOCKS", "field/goldilocks/poseidon2"},
}};

constexpr std::string_view kUnknown = "unknown hash function";

// MiMC over the BLS12-377 scalar field behind the Hasher interface.
class mimcHasher final : public Hasher {
 public:
  common::Result<size_t> Write(common::ByteView p) override { return d_.Write(p); }
  common::Bytes Sum(common::ByteView b) override { return d_.Sum(b); }
  void Reset() override { d_.Reset(); }
  [[nodiscard]] size_t Size() const noexcept override { return d_.Size(); }
  [[nodiscard]] size_t BlockSize() const noexcept override { return d_.BlockSize(); }

 private:
  mimc::Digest d_;
};

std::unique_ptr<Hasher> newMiMC() { return std::make_unique<mimcHasher>(); }

// The hashers of this library are in the table from the start (constant
// initialisation), so a lookup made during another object's static
// initialisation finds them too; RegisterHash can add more at run time.
constinit std::array<Constructor, kNbHashes> table = [] {
  std::array<Constructor, kNbHashes> t{};
  t[MIMC_BLS12_377.id] = &newMiMC;
  return t;
}();

}  // namespace

std::string_view Hash::String(common::Flavor flavor) const noexcept {
  const unsigned slots = flavor == common::Flavor::Expander ? kNbHashesExpander : kNbHashes;
  return id < slots ? kEntries[id].name : kUnknown;
}

bool Hash::Available() const noexcept { return id < kNbHashes && table[id] != nullptr; }

std::unique_ptr<Hasher> Hash::New() const {
  if (!Available()) {
    if (id < kNbHashes) {
      std::fprintf(stderr, "hash: requested hash function %s (id %u) is not available: package %.*s is not linked in\n",
                   kEntries[id].name.data(), id, static_cast<int>(kEntries[id].package.size()),
                   kEntries[id].package.data());
    } else {
      std::fprintf(stderr, "hash: requested hash function #%u is not available: no package provides it\n", id);
    }
    std::abort();
  }
  return table[id]();
}

void RegisterHash(Hash h, Constructor c) noexcept {
  if (h.id >= kNbHashes) {
    std::fprintf(stderr, "hash: cannot register hash function #%u: the table has %u slots\n", h.id, kNbHashes);
    std::abort();
  }
  table[h.id] = c;
}

}  // namespace hash
