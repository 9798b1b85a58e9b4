// SPDX-License-Identifier: Apache-2.0
// The dictionary store: per-version maps from checksum to dictionary bytes.
#include "dictionary/store.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/file.hpp"
#include "common/hex.hpp"
#include "dictionary/checksum.hpp"

namespace dictionary {

namespace {

// Keeps one map per blob version, indexed by the version number, from raw checksum bytes to an
// owned dictionary. Load and Add both end in file, which settles duplicates, while Get only looks
// up and returns a view. The version vector must be grown before a map is indexed, which Load and
// Add do themselves.
constexpr size_t kLoadVersions = 2;  // Load files under versions 0 and 1

// The explicit length keeps zero bytes inside a checksum from ending the key early.
std::string key(common::ByteView checksum) { return {reinterpret_cast<const char*>(checksum.data()), checksum.size()}; }

}  // namespace

common::Result<common::Bytes> ReadDictionaryFile(const std::string& path) {
  return common::readRegularFile(
      path, kMaxDictionarySize,
      common::errorf(common::ErrorCode::Dictionary,
                     "dictionary {} is larger than {} bytes, the most a compressor accepts", path, kMaxDictionarySize),
      common::ErrorCode::Dictionary);
}

common::Error Store::file(Map& m, common::ByteView checksum, common::Bytes dict) {
  // try_emplace leaves dict unmoved when the key exists, so the comparison below can still read
  // it.
  auto [it, inserted] = m.try_emplace(key(checksum), std::move(dict));
  if (!inserted && !std::equal(it->second.begin(), it->second.end(), dict.begin(), dict.end())) {
    return common::Error(common::ErrorCode::Dictionary, "unmatching dictionary found");
  }
  return {};
}

common::Error Store::loadVsn(std::span<const std::string> paths, uint16_t version) {
  for (const auto& path : paths) {
    auto bytes = ReadDictionaryFile(path);
    if (!bytes) return bytes.error();
    auto sum = Checksum(*bytes, version);
    if (!sum) return sum.error();
    if (auto e = file(entries_[version], *sum, std::move(bytes).value())) return e;
  }
  return {};
}

common::Error Store::Load(std::span<const std::string> paths) {
  if (entries_.size() < kLoadVersions) entries_.resize(kLoadVersions);
  // Two statements rather than one loop: version 1 is tried even if version 0 failed, and each
  // pass reads the files again.
  common::Error v0 = loadVsn(paths, 0);
  common::Error v1 = loadVsn(paths, 1);
  return common::Error::join(v0, v1);
}

common::Error Store::Add(uint16_t version, common::ByteView checksum, common::Bytes dict) {
  // Adding version 3 to a store of two versions makes four maps; version 2 is then known but
  // empty, so Get reports a missing dictionary there, not an unrecognized version.
  if (version >= entries_.size()) entries_.resize(size_t{version} + 1);
  return file(entries_[version], checksum, std::move(dict));
}

common::Result<common::ByteView> Store::Get(common::ByteView checksum, uint16_t version, common::Flavor flavor) const {
  if (version >= entries_.size())
    return common::Error(common::ErrorCode::UnsupportedVersion, "unrecognized blob version");
  const Map& m = entries_[version];
  const auto it = m.find(key(checksum));
  if (it == m.end()) {
    if (flavor == common::Flavor::Expander) {
      // NamingMissingChecksum recognises this error by its exact text and single cause, so both
      // must change together.
      return common::Error::withCauses(
          std::string(kNotFoundText),
          {common::errorf(common::ErrorCode::DictionaryNotFound, "blob v{} needs the dictionary with checksum {}",
                          version, common::toHex(checksum))});
    }
    return common::errorf(common::ErrorCode::DictionaryNotFound,
                          "blob v{}: no dictionary found in store with checksum {}", version, common::toHex(checksum));
  }
  // Views the bytes inside the map element, which later insertions and rehashing do not move.
  return common::ByteView(it->second);
}

common::Result<Store> SingletonStore(common::Bytes dict, uint16_t version) {
  // Must come before dict is moved into Add below.
  auto sum = Checksum(dict, version);
  if (!sum) return sum.error();
  Store s(size_t{version} + 1);
  if (auto e = s.Add(version, *sum, std::move(dict))) return e;
  return s;
}

common::Error NamingMissingChecksum(const common::Error& e) {
  // Errors of another shape, the Squeezer's not-found text included, pass through unchanged.
  if (e.text() != kNotFoundText || e.causes().size() != 1) return e;
  return common::Error::wrap(std::string(kNotFoundText) + ": ", e.cause());
}

Store NewStore(std::span<const std::string> paths) {
  Store s(kLoadVersions);
  if (auto e = s.Load(paths)) {
    std::fprintf(stderr, "dictionary: loading the store failed: %s\n", e.text().c_str());
    std::abort();
  }
  return s;
}

}  // namespace dictionary
