// SPDX-License-Identifier: Apache-2.0
// Keccak-256 as Ethereum uses it (rate 136 bytes, domain byte 0x01; not SHA3-256).
#pragma once

#include <array>
#include <cstdint>

#include "common/io.hpp"

namespace common {

using Hash32 = std::array<uint8_t, 32>;

Hash32 keccak256(ByteView data) noexcept;

// Incremental form, for hashing several pieces without joining them.
class Keccak256 {
 public:
  Keccak256() noexcept;
  ~Keccak256();
  Keccak256(const Keccak256&) = delete;
  Keccak256& operator=(const Keccak256&) = delete;
  void update(ByteView data) noexcept;
  Hash32 finish() noexcept;  // also resets the state

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace common
