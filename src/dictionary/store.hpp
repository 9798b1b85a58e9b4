// SPDX-License-Identifier: Apache-2.0
// The dictionary store: for each blob version, a map from dictionary checksum
// (the 32 checksum bytes) to the dictionary's bytes.
//
// The store owns the bytes. Get hands out a view that stays valid as long as
// the store lives: entries are only ever added, and filing bytes equal to an
// entry already there keeps the existing copy. Filing different bytes under a
// checksum already taken fails with "unmatching dictionary found".
//
// The store has no lock; its owner serialises Load, Add and Get.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/error.hpp"
#include "common/flavor.hpp"
#include "common/io.hpp"
#include "lzss/compressor.hpp"

namespace dictionary {

// The largest dictionary file Load accepts. The v1 compressor refuses any
// dictionary above 4194304 bytes (after augmenting), so no blob can refer to
// a longer one; a longer file is refused by its size, without reading it
// whole or checksumming it.
inline constexpr size_t kMaxDictionarySize = static_cast<size_t>(lzss::kMaxDictSize);

// The bytes of a dictionary file, or the read error, or "dictionary <path> is
// larger than 4194304 bytes, the most a compressor accepts" for a longer file
// (found by its size, or for a pipe or device after a little more than that).
common::Result<common::Bytes> ReadDictionaryFile(const std::string& path);

class Store {
 public:
  // A store with entries for versions 0 .. nbVersions-1, all empty.
  explicit Store(size_t nbVersions = 0) : entries_(nbVersions) {}

  // Files every dictionary file under its version-0 and its version-1
  // checksum: one pass per version, each ending at its first failure (a read
  // error as it stands, "dictionary <path> is larger than 4194304 bytes, the
  // most a compressor accepts", or "unmatching dictionary found"). The failures of
  // the two passes are joined, version 0 first; dictionaries filed before a
  // failure stay.
  common::Error Load(std::span<const std::string> paths);

  // Files dict under an explicit checksum for a version (the store grows to
  // hold the version).
  common::Error Add(uint16_t version, common::ByteView checksum, common::Bytes dict);

  // The dictionary filed under checksum for version. Failures:
  // "unrecognized blob version", and when nothing is filed the flavor's text:
  // "blob v<version>: no dictionary found in store with checksum <hex>"
  // (Squeezer) or "dictionary not found" (Expander; its one cause, not part of
  // the text, says "blob v<version> needs the dictionary with checksum <hex>").
  [[nodiscard]] common::Result<common::ByteView> Get(common::ByteView checksum, uint16_t version,
                                                     common::Flavor flavor) const;

  [[nodiscard]] size_t NbVersions() const noexcept { return entries_.size(); }
  // Number of dictionaries filed under version.
  [[nodiscard]] size_t Count(uint16_t version) const noexcept {
    return version < entries_.size() ? entries_[version].size() : 0;
  }

 private:
  using Map = std::unordered_map<std::string, common::Bytes>;
  common::Error file(Map& m, common::ByteView checksum, common::Bytes dict);
  common::Error loadVsn(std::span<const std::string> paths, uint16_t version);

  std::vector<Map> entries_;
};

// The store of one dictionary: version+1 entries, only entry `version` filled
// with checksum(dict, version) -> dict. The error is Checksum's ("unsupported
// version"); with it there is no store.
common::Result<Store> SingletonStore(common::Bytes dict, uint16_t version);

// The Expander not-found text.
inline constexpr std::string_view kNotFoundText = "dictionary not found";

// For an Expander not-found error: "dictionary not found: blob v<version>
// needs the dictionary with checksum <hex>"; any other error as it is.
[[nodiscard]] common::Error NamingMissingChecksum(const common::Error& e);

// A store for versions 0 and 1 with the given files loaded; a load failure
// stops the process (callers pass no paths, or paths known to load).
Store NewStore(std::span<const std::string> paths = {});

}  // namespace dictionary
