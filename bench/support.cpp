// SPDX-License-Identifier: Apache-2.0
#include "support.hpp"

#include "common/file.hpp"

namespace benchsupport {

// Reads the block files on the first call into a function-local static, so later calls, including
// those from mainnetBytes, get the same vector without file reads.
const std::vector<common::Bytes>& mainnetBlocks() {
  static const std::vector<common::Bytes> blocks = [] {
    std::vector<common::Bytes> out;
    for (const char* n : {"14764013", "15537393", "15537394", "15547621", "17034869", "17034870", "17062257",
                          "19426586", "19426587", "22162263", "22431083", "22431084", "22869878"}) {
      auto r = common::readFile(std::string(BLOB_FIXTURES_DIR) + "/mainnet/" + n + ".rlp");
      if (r) out.push_back(std::move(r).value());
    }
    return out;
  }();
  return blocks;
}

common::Bytes mainnetBytes(size_t n) {
  common::Bytes out;
  out.reserve(n);
  while (out.size() < n) {
    for (const auto& b : mainnetBlocks()) {
      // Caps each copy at what is still missing: for n = 250 and blocks of 100 bytes, the takes
      // are 100, 100 and 50.
      const size_t take = std::min(b.size(), n - out.size());
      out.insert(out.end(), b.begin(), b.begin() + static_cast<long>(take));
      if (out.size() == n) break;
    }
  }
  return out;
}

}  // namespace benchsupport
