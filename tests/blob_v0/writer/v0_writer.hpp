// SPDX-License-Identifier: Apache-2.0
// A small writer of v0 blobs, for tests only (nothing in the libraries
// writes this format any more).
//
//   PackV0          31 bytes per 32-byte word behind a zero byte, padding
//                   marker k then k-1 zeros
//   HeaderV0        checksum, batch count, per batch: count + 24-bit lengths
//   LegacyStream    hand-made legacy LZSS streams, symbol by symbol
//   CompressLegacy  a greedy legacy compressor using literals, short, long
//                   and dictionary references (level 0: raw body)
//   EncodeV0Tx      one transaction in the v0 item layout (sender as an item)
#pragma once

#include <cstdint>
#include <vector>

#include "blob/rebuild/decoded_block.hpp"
#include "blob/v0/lzss/lzss.hpp"
#include "common/bitio.hpp"
#include "common/io.hpp"
#include "ethereum/types.hpp"

namespace v0test {

using common::Bytes;
using common::ByteView;

Bytes PackV0(ByteView payload);

using Table = std::vector<std::vector<uint32_t>>;
Bytes HeaderV0(ByteView checksum, const Table& table);

// Symbols of a legacy stream at a level, against a dictionary of dictLen
// bytes (the augmented length).
class LegacyStream {
 public:
  LegacyStream(uint8_t level, size_t dictLen, uint16_t version = 0);
  LegacyStream& literal(uint8_t b);
  LegacyStream& shortRef(size_t length, uint64_t distance);
  LegacyStream& longRef(size_t length, uint64_t distance);
  LegacyStream& dictRef(size_t length, uint64_t offset);
  LegacyStream& bits(uint64_t v, unsigned n);
  const blob::v0::lzss::BackrefTypes& kinds() const noexcept { return kinds_; }
  size_t bitLength() const noexcept { return bw_.bitLength(); }
  Bytes done();

 private:
  void ref(const blob::v0::lzss::BackrefType& t, size_t length, uint64_t field);
  Bytes out_;
  common::BitWriter bw_;
  blob::v0::lzss::BackrefTypes kinds_;
};

// Compresses data against dict (the caller's bytes; augmented here).
Bytes CompressLegacy(ByteView data, ByteView dict, uint8_t level);

// The v0 form of a legacy, type-1 or type-2 transaction sent by `from`.
Bytes EncodeV0Tx(const ethereum::Transaction& tx, const ethereum::EthAddress& from);

// A block payload: little-endian timestamp then the encoded transactions.
Bytes BlockPayloadV0(uint64_t timestamp, const std::vector<Bytes>& txs);

// The bundled mainnet blocks as v0 content: the block payloads of their
// type 0, 1 and 2 transactions (senders from senders.txt) back to back, the
// table cutting them into batches of at most 5 blocks, and the records a
// reader should get back (no chain id, no signature).
struct MainnetContent {
  Bytes content;
  Table table;
  std::vector<blob::rebuild::DecodedBlockData> want;
};
const MainnetContent& MainnetV0Content();

// A whole packed blob: header(checksum, table) + legacy stream of content.
Bytes MakeBlobV0(ByteView checksum, const Table& table, ByteView content, ByteView dict, uint8_t level);

}  // namespace v0test
