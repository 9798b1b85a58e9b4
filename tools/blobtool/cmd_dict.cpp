// blobtool dict: builds a dictionary from the payload form of sample blocks.
//
// A good preset dictionary holds what block payloads repeat: addresses,
// method selectors, RLP framing of typical transactions. This command
// re-encodes the given blocks exactly as the compressor does (sender, then
// signing payload per transaction; blob transactions dropped), concatenates
// the payloads, keeps the last --size bytes (the most recent material is
// nearest, so cheapest to reference) and appends the reserved bytes FE FF
// when the result lacks either, so that a compressor and a decompressor
// checksum the very same bytes.
#include <fmt/format.h>

#include "blob/v1/encode.hpp"
#include "blocks_input.hpp"
#include "command.hpp"
#include "common/file.hpp"
#include "ethereum/codec.hpp"
#include "lzss/stream.hpp"

namespace blobtool {
namespace {

constexpr size_t kDefaultDictSize = 65536;

int runDict(const Args& args) {
  std::string out;
  size_t size = kDefaultDictSize;
  std::vector<std::string> inputs;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) {
      out = args[++i];
    } else if (args[i] == "--size" && i + 1 < args.size()) {
      try {
        size = std::stoul(args[++i]);
      } catch (...) {
        return usageError("dict", "--size takes a byte count");
      }
    } else if (!args[i].empty() && args[i][0] == '-') {
      return usageError("dict", fmt::format("unknown option {}", args[i]));
    } else {
      inputs.push_back(args[i]);
    }
  }
  if (out.empty() || inputs.empty()) return usageError("dict", "need -o OUT and at least one block file");
  auto blocks = readBlocks(inputs);
  if (!blocks) return dataError("dict", blocks.error().text());
  common::Bytes dict;
  for (const auto& b : *blocks) {
    size_t dropped = 0;
    auto rlp = dropBlobTransactions(b.rlp, dropped);
    if (!rlp) return dataError("dict", fmt::format("{}: {}", b.source, rlp.error().text()));
    auto block = ethereum::DecodeBlockRlp(*rlp);
    if (!block) return dataError("dict", fmt::format("{}: {}", b.source, block.error().text()));
    if (auto e = blob::v1::EncodeBlockForCompression(*block, dict)) {
      return dataError("dict", fmt::format("{}: {}", b.source, e.text()));
    }
  }
  if (dict.size() > size) dict.erase(dict.begin(), dict.end() - static_cast<long>(size));
  dict = lzss::AugmentDict(dict);
  if (auto e = common::writeFile(out, dict)) return dataError("dict", e.text());
  fmt::print("wrote {} ({} bytes from {} blocks)\n", out, dict.size(), blocks->size());
  return kExitOk;
}

const Registrar reg({"dict", "build a dictionary from the payload form of sample blocks",
                     "usage: blobtool dict -o OUT [--size N] BLOCKS...\n"
                     "\n"
                     "Re-encodes the blocks as the compressor does (blob transactions dropped),\n"
                     "keeps the last N bytes (default 65536) of their payloads, and appends FE FF\n"
                     "when missing.\n"
                     "\n"
                     "example:\n"
                     "  blobtool dict -o dict.bin blocks/15537393.rlp blocks/17034869.rlp\n",
                     runDict});

}  // namespace
}  // namespace blobtool
