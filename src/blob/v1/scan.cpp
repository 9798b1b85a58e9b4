// SPDX-License-Identifier: Apache-2.0
#include "blob/v1/scan.hpp"

#include <limits>

namespace blob::v1 {

using common::Error;

namespace {

// Finds a block payload's length by hopping from transaction to transaction on the RLP length
// prefixes. ScanBlockByteLen owns the position, and passRlpList moves it over one list. Skips are
// not checked against the data: an overshoot fails at the next transaction's prefix read, or is
// cut to the data size after the last one. This constant is where an overflowing skip stops.
constexpr int64_t kMaxPos = std::numeric_limits<int64_t>::max();

// Adds a signed length to the position: a move that would make it negative
// is not made, and one that would overflow stops at the largest position.
void skipSigned(int64_t& pos, int64_t length) noexcept {
  // A list length of 8 bytes with its top bit set arrives here as a negative number.
  if (length < 0) {
    if (pos + length >= 0) pos += length;
    return;
  }
  // Comparing with the remaining room avoids the signed overflow that adding first could cause.
  pos = length > kMaxPos - pos ? kMaxPos : pos + length;
}

void skip(int64_t& pos, int64_t n) noexcept { skipSigned(pos, n); }

bool readByte(common::ByteView b, int64_t& pos, uint8_t& out) noexcept {
  if (pos < 0 || static_cast<uint64_t>(pos) >= b.size()) return false;
  out = b[static_cast<size_t>(pos++)];
  return true;
}

// Whether a prefix byte is a transaction type that stays consumed.
bool isTypeByte(uint8_t prefix, common::Flavor flavor) noexcept {
  if (flavor == common::Flavor::Squeezer) return prefix <= 0xC0;
  return prefix <= 2 || prefix == 4;
}

}  // namespace

Error passRlpList(common::ByteView b, int64_t& pos) noexcept {
  uint8_t first = 0;
  if (!readByte(b, pos, first)) return Error::wrap("could not read the first byte: ", common::ErrEOF());
  if (first < 0xC0) return common::errorf("not an RLP list, the first byte is `0x{:x}`", first);
  if (first <= 0xF7) {
    skip(pos, first - 0xC0);
    return {};
  }
  const int k = first - 0xF7;  // 1..8 length bytes
  uint8_t be[8] = {};
  for (int i = 0; i < k; ++i) {
    // Input that ends inside the length is no error here. The bytes already read keep their places
    // and the missing ones count as zero: F9 01 at the end of the data gives 256, and the skip
    // runs past the end.
    if (!readByte(b, pos, be[8 - k + i])) break;
  }
  uint64_t length = 0;
  for (uint8_t byte : be) length = (length << 8) | byte;
  skipSigned(pos, static_cast<int64_t>(length));
  return {};
}

ScanResult ScanBlockByteLen(common::ByteView b, common::Flavor flavor) noexcept {
  const int64_t failed = flavor == common::Flavor::Squeezer ? -1 : 0;
  if (b.size() < 2) {
    return {failed,
            Error::wrap("could not decode nb txs: ", b.empty() ? common::ErrEOF() : common::ErrUnexpectedEOF())};
  }
  const uint64_t nbTxs = (uint64_t{b[0]} << 8) | b[1];
  if (nbTxs > kMaxTxsPerBlock) {
    return {failed, common::errorf("invalid block: the decoded nb tx is {} > {}", nbTxs, kMaxTxsPerBlock)};
  }
  int64_t pos = 2 + 36;
  for (uint64_t i = 0; i < nbTxs; ++i) {
    skip(pos, 20);
    uint8_t prefix = 0;
    if (!readByte(b, pos, prefix)) return {failed, common::errorf("could not read the prefix byte of the tx #{}", i)};
    // The byte was already the list's first byte, which passRlpList must read again.
    if (!isTypeByte(prefix, flavor)) --pos;
    if (auto e = passRlpList(b, pos)) {
      return {failed, Error::wrap(fmt::format("failed passing transaction #{}: ", i), e)};
    }
  }
  const auto size = static_cast<int64_t>(b.size());
  return {pos < size ? pos : size, {}};
}

}  // namespace blob::v1
