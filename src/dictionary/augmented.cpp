// SPDX-License-Identifier: Apache-2.0
#include "dictionary/augmented.hpp"

#include <vector>

#include "dictionary/checksum.hpp"
#include "lzss/priming.hpp"

namespace dictionary {

// Reads each file, augments its bytes and adds the result to the store, gathering failures so that
// one bad dictionary does not stop the rest.
common::Error LoadAugmentedForms(Store& store, std::span<const std::string> paths) {
  std::vector<common::Error> errs;
  for (const auto& path : paths) {
    auto bytes = ReadDictionaryFile(path);
    if (!bytes) continue;  // Load reports it
    common::Bytes augmented = lzss::AugmentDict(*bytes);
    // An unchanged size is taken to mean that nothing was added, so no second entry is filed.
    if (augmented.size() == bytes->size()) continue;
    auto checksum = Checksum(augmented, 1);
    if (!checksum) {
      errs.push_back(checksum.error());
      continue;
    }
    if (auto e = store.Add(1, *checksum, std::move(augmented))) errs.push_back(e);
  }
  return common::Error::join(errs);
}

}  // namespace dictionary
