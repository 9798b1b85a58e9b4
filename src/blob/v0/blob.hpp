// SPDX-License-Identifier: Apache-2.0
// Legacy (v0) blobs: packing, header and decompression into block payloads.
//
// Packing. A v0 blob is a sequence of 32-byte words; byte 0 of each word is
// zero and ignored, bytes 1-31 carry data. The data is the payload followed
// by k (1..31) padding bytes, k the smallest value making payload + k a
// multiple of 31: one marker byte holding k, then k-1 zero bytes. Whole words
// of 32 zero bytes may follow; they leave (trailing zeros mod 31) unchanged.
//
// Payload (little-endian integers):
//   0   32 bytes  DictChecksum, the version-0 checksum of the dictionary
//   32  2 bytes   number of batches
//   34  per batch: 2-byte block count, then one 3-byte length per block
//   ... the legacy LZSS stream, up to the end of the payload
// The stream decompresses to the block payloads in table order, back to back;
// bytes after the last listed block belong to no block.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "blob/v0/lzss/lzss.hpp"
#include "common/error.hpp"
#include "common/io.hpp"
#include "dictionary/store.hpp"

namespace blob::v0 {

inline constexpr size_t kWordSize = 32;
inline constexpr size_t kBytesPerWord = 31;
inline constexpr uint16_t kBlobVersion = 0;

using lzss::IoCount;

struct Header {
  std::array<uint8_t, 32> DictChecksum{};
  // table[i][j] is the byte length of block j of batch i.
  std::vector<std::vector<uint32_t>> table;
  // Payload bytes the header occupies (set by ReadFrom).
  int64_t byteSizeUnpacked = 0;

  // Reads the header at the reader's position; the count is the header size.
  // A short payload fails with the reader's end-of-data error.
  IoCount ReadFrom(common::ByteReader& r);
};

// The payload of a packed blob: "invalid data length; expected multiple of
// 32", or "invalid padding length" when the marker does not match (also for
// a blob with no marker at all: empty or only zero bytes).
common::Result<common::Bytes> UnpackAlign(common::ByteView r);

// A decompressed blob: the header and one view per block, in table order,
// into the decompressed stream that this record owns. Move-only, so the views
// always point into the record's own buffer.
class DecompressedBlob {
 public:
  DecompressedBlob(v0::Header h, common::Bytes content) noexcept : header(std::move(h)), content_(std::move(content)) {}
  DecompressedBlob(DecompressedBlob&&) noexcept = default;
  DecompressedBlob& operator=(DecompressedBlob&&) noexcept = default;
  DecompressedBlob(const DecompressedBlob&) = delete;
  DecompressedBlob& operator=(const DecompressedBlob&) = delete;

  v0::Header header;
  std::vector<common::ByteView> blocks;

  // The whole decompressed stream.
  [[nodiscard]] common::ByteView content() const noexcept { return content_; }

 private:
  common::Bytes content_;
};

// Unpacks the blob, reads its header, finds the dictionary (version 0) and
// decompresses the stream, then cuts it into block payloads. A table that
// lists more bytes than the stream holds is rejected before any cut.
common::Result<DecompressedBlob> DecompressBlob(common::ByteView b, const dictionary::Store& dictStore);

}  // namespace blob::v0
