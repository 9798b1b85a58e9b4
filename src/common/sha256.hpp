// SPDX-License-Identifier: Apache-2.0
// SHA-256 (FIPS 180-4), for checksums of whole files such as the blobs a
// manifest lists. Not used by any blob format: those use Keccak-256 and MiMC.
#pragma once

#include <array>
#include <cstdint>

#include "common/io.hpp"

namespace common {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
 public:
  // The digest of data in one call.
  [[nodiscard]] static Sha256Digest digest(ByteView data) noexcept;

  Sha256() noexcept;
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(ByteView data) noexcept;
  [[nodiscard]] Sha256Digest finish() noexcept;  // also resets the state

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace common
