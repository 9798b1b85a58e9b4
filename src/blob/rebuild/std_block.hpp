// SPDX-License-Identifier: Apache-2.0
// The standard block encoding of a rebuilt block, written straight into an
// output buffer from views of the blob's bytes.
//
// ToStd followed by ethereum::EncodeBlockRlp builds records and encodes them;
// for the common case this writer produces the very same bytes with no
// record at all. It relies on one property of canonical RLP: an item whose
// value re-encodes to itself (a number without leading zero bytes, a
// recipient of 0 or 20 bytes, an access list of 20-byte addresses and 32-byte
// keys, any byte string) can be copied as it stands. The payload reader that
// fills a BlockView only accepts transactions of that form (and leaves every
// other one to the record-building path), so each transaction here is its
// copied items followed by V, R, S:
//
//   legacy:  [items 0-5 of the signing payload, V = 0, R = sender, S = 1]
//   typed:   string( type byte || [every item of the signing payload, V, R, S] )
//
// R is the 20 sender bytes read as a big-endian number (leading zero bytes
// dropped), V the empty string and S the byte 01. The block is
//
//   [header, [tx...], []]
//
// with the rebuilt header of ToStd: parent hash = the stored block hash,
// time = the timestamp, the transactions root 32 zero bytes (the empty-trie
// root when there is no transaction), receipts root the empty-trie root,
// uncle hash that of the empty list, every other one of the 15 fields zero or
// empty.
//
// Sizes are computed first (Prepare), so every list prefix is written once in
// front of its content and nothing is moved afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/io.hpp"

namespace blob::rebuild {

inline constexpr size_t kAddressLen = 20;
inline constexpr size_t kHashLen = 32;

// One transaction of a block payload in copyable form.
struct TxView {
  uint8_t Type = 0;               // 0 legacy, 1 access list, 2 dynamic fee
  common::ByteView Fields;        // the encoded items that are copied as they are
  const uint8_t* From = nullptr;  // the 20 sender bytes
  // Set by Prepare:
  size_t listLen = 0;  // the content length of the transaction's list
  uint8_t rLen = 0;    // the sender's bytes without leading zeros (R)
};

struct BlockView {
  const uint8_t* BlockHash = nullptr;  // 32 bytes
  uint64_t Timestamp = 0;
  std::vector<TxView> Txs;
  // Set by Prepare: the content lengths of the header list, the transaction
  // list and the block list.
  size_t headerLen = 0;
  size_t txsLen = 0;
  size_t contentLen = 0;
};

// Computes the sizes of every part (kept in the views) and returns the
// length of the block's encoding.
[[nodiscard]] size_t Prepare(BlockView& block) noexcept;

// Writes the encoding (exactly the length Prepare returned, from the sizes it
// kept) at dst; returns the end of what was written.
uint8_t* Write(const BlockView& block, uint8_t* dst) noexcept;

// Length of the RLP prefix of a string or list of n content bytes (not for
// the single-byte string form).
[[nodiscard]] size_t PrefixLen(size_t n) noexcept;
// Writes that prefix (base 0x80 for a string, 0xC0 for a list) at dst.
uint8_t* WritePrefix(uint8_t* dst, size_t n, uint8_t base) noexcept;

}  // namespace blob::rebuild
