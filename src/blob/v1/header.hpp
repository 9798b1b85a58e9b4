// SPDX-License-Identifier: Apache-2.0
// The v1 blob header.
//
// Every v1 blob starts with this header (before packing into field-element
// words). It names the dictionary the blob was compressed against and gives
// the uncompressed size of every batch of blocks. Wire layout, big-endian:
//
//   offset  size   content
//   0       2      version word, always FF FF
//   2       32     DictChecksum
//   34      2      batch count N (sealed batches, plus one for an open batch)
//   36      3 x N  uncompressed size of each batch, 24-bit; the open batch
//                  (if any) is written last, as the sum of its block lengths
//
// The maker keeps the open batch as a list of block lengths so that the last
// block can be taken back; on the wire an open batch looks sealed, and Equals
// treats the two forms alike.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/io.hpp"

namespace blob::v1 {

inline constexpr uint16_t kVersionWord = 0xFFFF;
inline constexpr int64_t kHeaderFixedSize = 36;
inline constexpr int64_t kMaxBatchSize = int64_t{1} << 24;

struct Header {
  std::vector<int64_t> BatchSizes;          // sealed batches, in fill order
  std::vector<int64_t> CurrBatchBlocksLen;  // blocks of the open batch
  std::array<uint8_t, 32> DictChecksum{};

  void addBlock(int64_t blockLen) { CurrBatchBlocksLen.push_back(blockLen); }
  void removeLastBlock() {
    if (!CurrBatchBlocksLen.empty()) CurrBatchBlocksLen.pop_back();
  }
  // Seals a non-empty open batch; does nothing when it is empty.
  void sealBatch();
  // Empties both lists; keeps DictChecksum.
  void resetTable() {
    BatchSizes.clear();
    CurrBatchBlocksLen.clear();
  }

  // Writes the wire layout. The count returned with an error is fixed by the
  // step that failed: 0, 2, 34, or 36 + 3 x (entries written).
  common::IoCount WriteTo(common::Writer& w) const;
  // Reads the wire layout; never touches CurrBatchBlocksLen.
  common::IoCount ReadFrom(common::ByteReader& r);
  // Equal checksums and batches, an open batch counting as the same batch sealed.
  [[nodiscard]] bool Equals(const Header& other) const noexcept;

  // Size of the wire form.
  [[nodiscard]] int64_t ByteSize() const noexcept;
  // The default value form: {[batches] [open blocks] [checksum bytes]}.
  [[nodiscard]] std::string String() const;
};

int64_t sum(const std::vector<int64_t>& list) noexcept;

}  // namespace blob::v1
