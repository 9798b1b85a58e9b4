// SPDX-License-Identifier: Apache-2.0
// v0 blob header: checksum, batch table (little-endian counts and 24-bit
// block lengths). Every read goes through the byte reader, so a payload cut
// anywhere fails with its end-of-data error; table storage grows only as
// entries are actually read, never by a count taken from the input.
#include "blob/v0/blob.hpp"

namespace blob::v0 {

namespace {

constexpr size_t kCountBytes = 2;
constexpr size_t kBlockLenBytes = 3;

}  // namespace

IoCount Header::ReadFrom(common::ByteReader& r) {
  const size_t start = r.position();
  const auto consumed = [&] { return static_cast<int64_t>(r.position() - start); };
  table.clear();
  if (auto err = r.readFull(DictChecksum)) return {consumed(), err};
  uint64_t nbBatches = 0;
  if (auto err = r.readLittleEndian(kCountBytes, nbBatches)) return {consumed(), err};
  for (uint64_t i = 0; i < nbBatches; ++i) {
    uint64_t nbBlocks = 0;
    if (auto err = r.readLittleEndian(kCountBytes, nbBlocks)) return {consumed(), err};
    std::vector<uint32_t>& batch = table.emplace_back();
    for (uint64_t j = 0; j < nbBlocks; ++j) {
      uint64_t len = 0;
      if (auto err = r.readLittleEndian(kBlockLenBytes, len)) return {consumed(), err};
      batch.push_back(static_cast<uint32_t>(len));
    }
  }
  byteSizeUnpacked = consumed();
  return {byteSizeUnpacked, {}};
}

}  // namespace blob::v0
