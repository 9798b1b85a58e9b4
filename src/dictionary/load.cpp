// SPDX-License-Identifier: Apache-2.0
#include "dictionary/load.hpp"

#include "dictionary/augmented.hpp"
#include "dictionary/checksum.hpp"
#include "lzss/priming.hpp"

namespace dictionary {

namespace {

// Turns a colon-separated path list, or bytes already in memory, into entries of the caller's
// Store. The list route leaves reading and checksumming to Store::Load and the augmented pass; the
// byte route computes each checksum here and hands Store::Add its own copy of the bytes. A failed
// filing does not stop the others, so one returned error may join several.
constexpr uint16_t kVersions[] = {0, 1};
constexpr uint16_t kCompressorVersion = 1;  // the checksum form a compressor records

common::Error fileUnder(Store& store, uint16_t version, common::ByteView dict) {
  auto sum = Checksum(dict, version);
  if (!sum) return sum.error();
  return store.Add(version, *sum, common::Bytes(dict.begin(), dict.end()));
}

}  // namespace

std::vector<std::string> SplitPathList(std::string_view list) {
  std::vector<std::string> out;
  for (;;) {
    const size_t colon = list.find(':');
    out.emplace_back(list.substr(0, colon));
    // Tested after the push, so the last piece is kept even when empty: "a::b" pushes "a", "" and
    // "b".
    if (colon == std::string_view::npos) return out;
    list.remove_prefix(colon + 1);
  }
}

common::Result<size_t> LoadPathList(Store& store, std::string_view list) {
  const std::vector<std::string> paths = SplitPathList(list);
  // Both calls are arguments of join, so each runs even when the other fails.
  if (auto e = common::Error::join(store.Load(paths), LoadAugmentedForms(store, paths))) return e;
  return paths.size();
}

common::Error LoadBytes(Store& store, common::ByteView dict) {
  // Refused before any checksum, as Load refuses such a file.
  if (dict.size() > kMaxDictionarySize) {
    return common::errorf(common::ErrorCode::Dictionary,
                          "dictionary of {} bytes is larger than {} bytes, the most a compressor accepts", dict.size(),
                          kMaxDictionarySize);
  }
  std::vector<common::Error> errs;
  for (const uint16_t version : kVersions) {
    if (auto e = fileUnder(store, version, dict)) errs.push_back(e);
  }
  const common::Bytes augmented = lzss::AugmentDict(dict);
  // Equal sizes mean nothing was appended, and the loop above has already filed those bytes under
  // version 1.
  if (augmented.size() != dict.size()) {
    if (auto e = fileUnder(store, kCompressorVersion, augmented)) errs.push_back(e);
  }
  return common::Error::join(errs);
}

}  // namespace dictionary
