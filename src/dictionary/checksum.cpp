// SPDX-License-Identifier: Apache-2.0
// Dictionary checksum by blob version, with a process-wide cache.
//
// A checksum costs a MiMC permutation per 31 or 32 bytes of dictionary, and
// every context a host opens on the same dictionary asks for the same ones.
// The cache keeps the last kKeptChecksums answers with a copy of their bytes
// and gives an answer back only for the same version and exactly the same
// bytes (a full comparison, no hash of the bytes stands in for them). It is
// shared by every thread behind one lock, held only to look up and to file;
// the checksum itself is computed outside it.
#include "dictionary/checksum.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

#include "dictionary/padded_checksum.hpp"
#include "packing/checksum.hpp"

namespace dictionary {

namespace {

constexpr size_t kKeptChecksums = 4;

struct ChecksumCache {
  struct Entry {
    uint16_t version;
    common::Bytes dict;
    common::Hash32 sum;
  };
  std::mutex mu;
  std::vector<Entry> entries;  // most recently used first

  bool find(common::ByteView dict, uint16_t version, common::Hash32& sum) {
    const std::lock_guard lock(mu);
    const auto it = std::ranges::find_if(
        entries, [&](const Entry& e) { return e.version == version && std::ranges::equal(e.dict, dict); });
    if (it == entries.end()) return false;
    sum = it->sum;
    std::rotate(entries.begin(), it, it + 1);
    return true;
  }
  void file(common::ByteView dict, uint16_t version, const common::Hash32& sum) {
    Entry e{version, common::Bytes(dict.begin(), dict.end()), sum};
    const std::lock_guard lock(mu);
    if (entries.size() == kKeptChecksums) entries.pop_back();
    entries.insert(entries.begin(), std::move(e));
  }
};

ChecksumCache& cache() {
  static ChecksumCache c;
  return c;
}

common::Result<common::Hash32> compute(common::ByteView dict, uint16_t version) {
  switch (version) {
    case 0: {
      auto h = hash::MIMC_BLS12_377.New();
      return ChecksumPaddedBytes(dict, static_cast<int64_t>(dict.size()), *h, kPaddedFieldNbBits);
    }
    case 1: return packing::MiMCChecksumPackedData(dict, 8);
    default: return common::Error("unsupported version");
  }
}

}  // namespace

common::Result<common::Hash32> Checksum(common::ByteView dict, uint16_t version) {
  if (version > 1) return compute(dict, version);
  common::Hash32 sum;
  if (cache().find(dict, version, sum)) return sum;
  auto r = compute(dict, version);
  if (r) cache().file(dict, version, *r);
  return r;
}

}  // namespace dictionary
