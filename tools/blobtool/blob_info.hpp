// SPDX-License-Identifier: Apache-2.0
// What a blob says about itself before any dictionary is involved: its
// version, the checksum of the dictionary it needs, and its batch table. The
// blob packages do the reading (field-element unpacking and the v1 header of
// src/blob/v1, the v0 unpacking and header of src/blob/v0), so this is the
// exact reading the decompressor makes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/io.hpp"
#include "dictionary/store.hpp"

namespace blobtool {

struct BlobHead {
  uint16_t version = 0;
  std::array<uint8_t, 32> dictChecksum{};
  int64_t headerSize = 0;    // bytes of the unpacked header
  int64_t unpackedSize = 0;  // bytes after unpacking: header and stream
  // v1: the uncompressed size of each batch. v0: the block lengths of each batch.
  std::vector<int64_t> batchSizes;
  std::vector<std::vector<uint32_t>> v0Table;
  bool rawStream = false;  // v1: the stream holds its content uncompressed
};

[[nodiscard]] common::Result<BlobHead> readBlobHead(common::ByteView blob);

// Empty when the store holds the blob's dictionary; otherwise the error that
// names the checksum the blob needs: "<name>: none of the dictionaries given
// (<dicts>) has the checksum <hex> this v<N> blob was made with".
[[nodiscard]] common::Error checkDictionary(const BlobHead& head, const dictionary::Store& store,
                                            const std::string& name, const std::string& dicts);

}  // namespace blobtool
