// SPDX-License-Identifier: Apache-2.0
#include "common/sha256.hpp"

#include <cryptopp/sha.h>

namespace common {

// Wraps the Crypto++ SHA256 hasher behind a pointer, which keeps that library out of the header;
// digest() runs the incremental steps on a temporary object.
struct Sha256::Impl {
  CryptoPP::SHA256 h;
};

Sha256::Sha256() noexcept : impl_(new Impl) {}
Sha256::~Sha256() { delete impl_; }

void Sha256::update(ByteView data) noexcept { impl_->h.Update(data.data(), data.size()); }

Sha256Digest Sha256::finish() noexcept {
  Sha256Digest out{};
  impl_->h.Final(out.data());
  return out;
}

Sha256Digest Sha256::digest(ByteView data) noexcept {
  Sha256 h;
  h.update(data);
  return h.finish();
}

}  // namespace common
