// SPDX-License-Identifier: Apache-2.0
// Writing rebuilt blocks in place; see std_block.hpp for the layout.
#include "blob/rebuild/std_block.hpp"

#include <cstring>

#include "ethereum/types.hpp"

namespace blob::rebuild {

namespace {

constexpr uint8_t kStringBase = 0x80;
constexpr uint8_t kListBase = 0xC0;
constexpr size_t kShortLimit = 56;
constexpr uint8_t kEmptyString = 0x80;
constexpr uint8_t kOne = 0x01;  // S
constexpr size_t kBloomLen = 256;
constexpr size_t kNonceLen = 8;

// The header items that never change, by size: six 32-byte hashes (parent,
// uncles, state root, transactions root, receipts root, mix digest), the
// coinbase, the bloom, four zero numbers (difficulty, number, gas limit, gas
// used), the empty extra data and the nonce. Only the time varies.
constexpr size_t kHeaderFixedLen = 6 * (1 + kHashLen) + (1 + kAddressLen) + (3 + kBloomLen) + 4 + 1 + (1 + kNonceLen);

size_t byteLen(uint64_t n) noexcept {
  size_t k = 0;
  for (; n != 0; n >>= 8) ++k;
  return k;
}

// The encoding of a u64 (as RlpWriter::u64 writes it).
size_t u64Len(uint64_t v) noexcept { return v != 0 && v < kStringBase ? 1 : 1 + byteLen(v); }

uint8_t* writeU64(uint8_t* dst, uint64_t v) noexcept {
  if (v != 0 && v < kStringBase) {
    *dst++ = static_cast<uint8_t>(v);
    return dst;
  }
  const size_t k = byteLen(v);
  *dst++ = static_cast<uint8_t>(kStringBase + k);
  for (size_t i = k; i-- > 0;) *dst++ = static_cast<uint8_t>(v >> (8 * i));
  return dst;
}

uint8_t* writeHash(uint8_t* dst, const uint8_t* h) noexcept {
  *dst++ = static_cast<uint8_t>(kStringBase + kHashLen);
  if (h != nullptr) {
    std::memcpy(dst, h, kHashLen);
  } else {
    std::memset(dst, 0, kHashLen);
  }
  return dst + kHashLen;
}

// The sender as R: the number of its bytes after the leading zeros.
uint8_t senderDigits(const uint8_t* from) noexcept {
  size_t lead = 0;
  while (lead < kAddressLen && from[lead] == 0) ++lead;
  return static_cast<uint8_t>(kAddressLen - lead);
}

size_t txLen(const TxView& t) noexcept {
  const size_t list = PrefixLen(t.listLen) + t.listLen;
  return t.Type == ethereum::kLegacyTxType ? list : PrefixLen(1 + list) + 1 + list;
}

uint8_t* writeHeader(const BlockView& b, uint8_t* dst) noexcept {
  dst = WritePrefix(dst, b.headerLen, kListBase);
  dst = writeHash(dst, b.BlockHash);
  dst = writeHash(dst, ethereum::kEmptyUncleHash.data());
  *dst++ = static_cast<uint8_t>(kStringBase + kAddressLen);
  std::memset(dst, 0, kAddressLen);
  dst += kAddressLen;
  dst = writeHash(dst, nullptr);  // state root
  dst = writeHash(dst, b.Txs.empty() ? ethereum::kEmptyRootHash.data() : nullptr);
  dst = writeHash(dst, ethereum::kEmptyRootHash.data());
  dst = WritePrefix(dst, kBloomLen, kStringBase);
  std::memset(dst, 0, kBloomLen);
  dst += kBloomLen;
  for (int i = 0; i < 4; ++i) *dst++ = kEmptyString;  // difficulty, number, gas limit, gas used
  dst = writeU64(dst, b.Timestamp);
  *dst++ = kEmptyString;          // extra
  dst = writeHash(dst, nullptr);  // mix digest
  *dst++ = static_cast<uint8_t>(kStringBase + kNonceLen);
  std::memset(dst, 0, kNonceLen);
  return dst + kNonceLen;
}

uint8_t* writeTx(const TxView& t, uint8_t* dst) noexcept {
  if (t.Type != ethereum::kLegacyTxType) {
    dst = WritePrefix(dst, 1 + PrefixLen(t.listLen) + t.listLen, kStringBase);
    *dst++ = t.Type;
  }
  dst = WritePrefix(dst, t.listLen, kListBase);
  if (!t.Fields.empty()) std::memcpy(dst, t.Fields.data(), t.Fields.size());
  dst += t.Fields.size();
  *dst++ = kEmptyString;  // V
  // R: a 20-byte sender (all but one in 256) is a constant-size copy.
  if (t.rLen == kAddressLen) {
    *dst++ = static_cast<uint8_t>(kStringBase + kAddressLen);
    std::memcpy(dst, t.From, kAddressLen);
    dst += kAddressLen;
  } else if (t.rLen == 1 && t.From[kAddressLen - 1] < kStringBase) {
    *dst++ = t.From[kAddressLen - 1];
  } else {
    *dst++ = static_cast<uint8_t>(kStringBase + t.rLen);
    if (t.rLen != 0) std::memcpy(dst, t.From + (kAddressLen - t.rLen), t.rLen);
    dst += t.rLen;
  }
  *dst++ = kOne;
  return dst;
}

}  // namespace

size_t PrefixLen(size_t n) noexcept { return n < kShortLimit ? 1 : 1 + byteLen(n); }

uint8_t* WritePrefix(uint8_t* dst, size_t n, uint8_t base) noexcept {
  if (n < kShortLimit) {
    *dst++ = static_cast<uint8_t>(base + n);
    return dst;
  }
  const size_t k = byteLen(n);
  *dst++ = static_cast<uint8_t>(base + kShortLimit - 1 + k);
  for (size_t i = k; i-- > 0;) *dst++ = static_cast<uint8_t>(n >> (8 * i));
  return dst;
}

size_t Prepare(BlockView& block) noexcept {
  size_t txs = 0;
  for (TxView& t : block.Txs) {
    t.rLen = senderDigits(t.From);
    const size_t r = t.rLen == 1 && t.From[kAddressLen - 1] < kStringBase ? 1 : 1 + size_t{t.rLen};
    t.listLen = t.Fields.size() + 1 + r + 1;
    txs += txLen(t);
  }
  block.headerLen = kHeaderFixedLen + u64Len(block.Timestamp);
  block.txsLen = txs;
  block.contentLen = PrefixLen(block.headerLen) + block.headerLen + PrefixLen(txs) + txs + 1;
  return PrefixLen(block.contentLen) + block.contentLen;
}

uint8_t* Write(const BlockView& block, uint8_t* dst) noexcept {
  dst = WritePrefix(dst, block.contentLen, kListBase);
  dst = writeHeader(block, dst);
  dst = WritePrefix(dst, block.txsLen, kListBase);
  for (const TxView& t : block.Txs) dst = writeTx(t, dst);
  *dst++ = kListBase;  // no uncles
  return dst;
}

}  // namespace blob::rebuild
