// SPDX-License-Identifier: Apache-2.0
#include "common/keccak.hpp"

#include <cryptopp/keccak.h>

namespace common {

// Wraps the Crypto++ Keccak_256 hasher, held through a pointer so that the header needs no
// Crypto++ include.
struct Keccak256::Impl {
  CryptoPP::Keccak_256 h;
};

Keccak256::Keccak256() noexcept : impl_(new Impl) {}
Keccak256::~Keccak256() { delete impl_; }

void Keccak256::update(ByteView data) noexcept { impl_->h.Update(data.data(), data.size()); }

Hash32 Keccak256::finish() noexcept {
  Hash32 out{};
  impl_->h.Final(out.data());
  return out;
}

// Keeps its hasher on the stack, which spares the one-shot form the allocation of an Impl.
Hash32 keccak256(ByteView data) noexcept {
  CryptoPP::Keccak_256 h;
  h.Update(data.data(), data.size());
  Hash32 out{};
  h.Final(out.data());
  return out;
}

}  // namespace common
