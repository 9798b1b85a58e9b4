// SPDX-License-Identifier: Apache-2.0
// The hash registry table. MiMC's digest knows nothing of the registry; a
// small adapter here gives it the Hasher interface.
#include "hash/hash.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "mimc/mimc.hpp"

namespace hash {

namespace {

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

struct Entry {
  std::string_view name;
  std::unique_ptr<Hasher> (*make)();
};

constexpr std::array<Entry, kNbHashes> kEntries = {{
    {"MIMC_BLS12_377", []() -> std::unique_ptr<Hasher> { return std::make_unique<mimcHasher>(); }},
}};

}  // namespace

std::string_view Hash::String() const noexcept { return id < kNbHashes ? kEntries[id].name : "unknown hash function"; }

std::unique_ptr<Hasher> Hash::New() const {
  if (id >= kNbHashes) {
    std::fprintf(stderr, "hash: requested hash function #%u is not in the registry\n", id);
    std::abort();
  }
  return kEntries[id].make();
}

}  // namespace hash
