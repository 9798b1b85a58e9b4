// SPDX-License-Identifier: Apache-2.0
// MiMC round constants, encryption, chaining and the byte interface.
#include "mimc/mimc.hpp"

#include <mutex>

#include "common/keccak.hpp"

namespace mimc {

namespace {

// Chains field elements through a keyed cipher into one running hash. Write decodes blocks and
// queues them in data_, and checksum folds the queue into h_, using the old h_ as the key for each
// element. Sum goes through checksum, so asking for a digest advances the stored state.
std::once_flag constantsOnce;
std::array<bls12_377_fr::Element, kRounds> constants;

void computeConstants() {
  // This first digest is not a constant itself; the loop hashes it again before filling the first
  // entry.
  common::Hash32 b = common::keccak256(common::asBytes(kSeed));
  for (auto& c : constants) {
    b = common::keccak256(b);
    c.SetBytes(b);
  }
}

const common::Error& errInvalidLength() {
  static const common::Error e(
      "invalid input length: must represent a list of field elements, expects a []byte of len m*BlockSize");
  return e;
}

}  // namespace

const std::array<bls12_377_fr::Element, kRounds>& mimcConstants() {
  std::call_once(constantsOnce, computeConstants);
  return constants;
}

std::vector<std::array<uint8_t, bls12_377_fr::kBytes>> GetConstants() {
  std::vector<std::array<uint8_t, bls12_377_fr::kBytes>> out;
  for (const auto& c : mimcConstants()) out.push_back(c.Bytes());
  return out;
}

Option WithByteOrder(const bls12_377_fr::ByteOrder& order) {
  // Only the address is captured, so order must outlive the option and each Digest configured with
  // it.
  return [o = &order](mimcConfig& c) { c.byteOrder = o; };
}

bls12_377_fr::Element encrypt(const bls12_377_fr::Element& m, const bls12_377_fr::Element& k) noexcept {
  const auto& c = mimcConstants();
  bls12_377_fr::Element x = m;
  for (const auto& ci : c) {
    const bls12_377_fr::Element t = x + k + ci;
    bls12_377_fr::Element t16 = Square(t);  // t^2
    t16 = Square(t16);                      // t^4
    t16 = Square(t16);                      // t^8
    t16 = Square(t16);                      // t^16
    x = t16 * t;
  }
  return x + k;
}

bls12_377_fr::Element Digest::checksum() noexcept {
  // The right side is evaluated in full before the assignment, so both uses of h_ see the previous
  // state.
  for (const auto& m : data_) h_ = encrypt(m, h_) + h_ + m;
  data_.clear();
  return h_;
}

common::Result<size_t> Digest::Write(common::ByteView p) {
  std::array<uint8_t, kBlockSize> block{};
  common::ByteView in = p;
  if (!p.empty() && p.size() < kBlockSize) {
    // Right-aligned behind zeros: bytes 01 02 land in block[30] and block[31], which reads as 258
    // in big-endian.
    std::copy(p.begin(), p.end(), block.end() - static_cast<long>(p.size()));
    in = block;
  }
  const size_t whole = in.size() / kBlockSize;
  for (size_t i = 0; i < whole; ++i) {
    auto e = byteOrder_->Element(std::span<const uint8_t, kBlockSize>(in.data() + i * kBlockSize, kBlockSize));
    if (!e) return e.error();
    data_.push_back(*e);
  }
  // Tested after the loop, so a 40-byte input has queued its first block when this error returns.
  if (in.size() % kBlockSize != 0) return errInvalidLength();
  // Reports the caller's length, not the padded 32.
  return p.size();
}

common::Bytes Digest::Sum(common::ByteView b) {
  const auto bytes = checksum().Bytes();
  common::Bytes out(b.begin(), b.end());
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

std::unique_ptr<Digest> NewMiMC(std::span<const Option> options) {
  mimcConfig cfg;
  for (const auto& o : options) o(cfg);
  return std::make_unique<Digest>(cfg);
}

}  // namespace mimc
