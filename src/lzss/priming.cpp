// SPDX-License-Identifier: Apache-2.0
// Dictionary priming (see priming.hpp).
#include "lzss/priming.hpp"

#include <cstring>

#include "lzss/stream.hpp"

namespace lzss {

// Makes a dictionary hold both reserved bytes; augmenting the result again changes nothing.
bool HoldsReservedBytes(common::ByteView dict) noexcept {
  // An empty view may have a null pointer, which memchr must not receive even for zero bytes.
  if (dict.empty()) return false;
  return std::memchr(dict.data(), kShortDelimiter, dict.size()) != nullptr &&
         std::memchr(dict.data(), kDynamicDelimiter, dict.size()) != nullptr;
}

common::Bytes AugmentDict(common::ByteView dict) {
  common::Bytes out(dict.begin(), dict.end());
  if (!HoldsReservedBytes(dict)) {
    out.push_back(kShortDelimiter);
    out.push_back(kDynamicDelimiter);
  }
  return out;
}

}  // namespace lzss
