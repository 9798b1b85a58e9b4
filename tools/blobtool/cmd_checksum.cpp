// SPDX-License-Identifier: Apache-2.0
// blobtool checksum: the dictionary checksums that blobs carry in their
// headers, for each dictionary file given.
//
// Per file it prints the version-0 and version-1 checksums of the bytes as
// they are (the ones a decompressor files the dictionary under) and, when the
// file lacks 0xFE or 0xFF, the version-1 checksum of its augmented form (FE FF
// appended), which is what a compressor records in its blob headers.
#include <fmt/format.h>

#include "command.hpp"
#include "common/file.hpp"
#include "common/hex.hpp"
#include "dictionary/checksum.hpp"
#include "lzss/priming.hpp"
#include "options.hpp"
#include "output.hpp"

namespace blobtool {
namespace {

constexpr std::string_view kName = "checksum";

int runChecksum(const Args& args) {
  Options opt({}, {});
  if (auto e = opt.parse(args); !e.empty()) return usageError(kName, e);
  if (opt.positional().empty()) return usageError(kName, "expects at least one dictionary file");
  int rc = kExitOk;
  for (const auto& path : opt.positional()) {
    auto dict = readInput(path);
    if (!dict) {
      rc = dataError(kName, dict.error().text());
      continue;
    }
    fmt::print("{}\n", inputName(path));
    for (uint16_t v : {uint16_t{0}, uint16_t{1}}) {
      auto sum = dictionary::Checksum(*dict, v);
      if (!sum) return dataError(kName, sum.error().text());
      fmt::print("  v{}: {}\n", v, common::toHex(*sum));
    }
    const common::Bytes augmented = lzss::AugmentDict(*dict);
    if (augmented.size() != dict->size()) {
      auto sum = dictionary::Checksum(augmented, 1);
      if (!sum) return dataError(kName, sum.error().text());
      fmt::print("  v1 of the augmented form (FE FF appended; recorded by the compressor): {}\n", common::toHex(*sum));
    }
  }
  return rc;
}

const Registrar reg({std::string(kName), "print the version-0 and version-1 checksums of dictionary files",
                     "usage: blobtool checksum DICT...\n"
                     "\n"
                     "For each dictionary file, prints its version-0 and version-1 checksums in\n"
                     "lowercase hex: the checksums under which a decompressor files it. When the\n"
                     "file lacks the byte 0xFE or 0xFF, also prints the version-1 checksum of its\n"
                     "augmented form (FE FF appended), which is what a compressor records in the\n"
                     "blobs it makes; such blobs only read back with a dictionary file that\n"
                     "already holds both bytes. - reads a dictionary from stdin.\n"
                     "\n"
                     "example:\n"
                     "  $ blobtool checksum samples/dict.bin\n",
                     runChecksum});

}  // namespace
}  // namespace blobtool
