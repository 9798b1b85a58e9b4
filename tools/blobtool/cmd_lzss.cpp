// SPDX-License-Identifier: Apache-2.0
// blobtool lzss: compress a file into an LZSS stream against a dictionary, or
// decompress one.
//
//   blobtool lzss compress --dict FILE IN OUT [--pieces N]
//   blobtool lzss decompress --dict FILE IN OUT
//
// IN may be - (stdin); OUT may be given as -o OUT instead, and - is stdout.
//
// With --pieces N the input goes to the compressor in N consecutive writes,
// piece k being bytes [floor(k*len/N), floor((k+1)*len/N)), as the blob maker
// feeds blocks one at a time; otherwise in one write.
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "command.hpp"
#include "common/file.hpp"
#include "lzss/compressor.hpp"
#include "lzss/stream.hpp"
#include "options.hpp"
#include "output.hpp"

namespace blobtool {

namespace {

constexpr const char* kName = "lzss";

struct LzssArgs {
  std::string mode, dict, in, out;
  int64_t pieces = 1;
  bool force = false;
};

// Parses the arguments; returns an error text, empty on success.
std::string parse(const Args& args, LzssArgs& o) {
  Options opt({"--dict", "--pieces", "-o"}, {"--force"});
  if (auto e = opt.parse(args); !e.empty()) return e;
  std::string err;
  auto pieces = opt.number("--pieces", 1, 1, err);
  if (!pieces) return err;
  o.pieces = *pieces;
  o.dict = opt.get("--dict");
  o.force = opt.has("--force");
  auto positional = opt.positional();
  if (opt.has("-o")) positional.push_back(opt.get("-o"));
  if (positional.size() != 3) return "expected MODE IN OUT or MODE IN -o OUT (MODE is compress or decompress)";
  o.mode = positional[0];
  o.in = positional[1];
  o.out = positional[2];
  if (o.mode != "compress" && o.mode != "decompress") return "unknown mode '" + o.mode + "'";
  if (o.dict.empty()) return "--dict FILE is required";
  if (o.mode == "decompress" && opt.has("--pieces")) return "--pieces only applies to compress";
  return {};
}

int run(const Args& args) {
  LzssArgs o;
  if (const std::string err = parse(args, o); !err.empty()) return usageError(kName, err);
  auto dict = common::readFile(o.dict);
  if (!dict) return dataError(kName, fmt::format("cannot read dictionary {}: {}", o.dict, dict.error().text()));
  auto in = readInput(o.in);
  if (!in) return dataError(kName, fmt::format("cannot read {}: {}", inputName(o.in), in.error().text()));

  common::Bytes result;
  if (o.mode == "decompress") {
    auto d = lzss::Decompress(*in, *dict);
    if (!d) return dataError(kName, fmt::format("{} is not a valid stream: {}", o.in, d.error().text()));
    result = std::move(d).value();
  } else {
    auto c = lzss::NewCompressor(*dict);
    if (!c) return dataError(kName, fmt::format("cannot use dictionary {}: {}", o.dict, c.error().text()));
    const common::ByteView data = *in;
    const uint64_t len = data.size(), n = static_cast<uint64_t>(o.pieces);
    for (uint64_t k = 0; k < n; ++k) {
      // k * len fits: len is at most a few MiB before the compressor refuses.
      const uint64_t from = k * len / n, to = (k + 1) * len / n;
      if (auto w = (*c)->Write(data.subspan(from, to - from)); !w) {
        return dataError(kName, fmt::format("cannot compress {}: {}", o.in, w.error().text()));
      }
    }
    const common::ByteView s = (*c)->Bytes();
    result.assign(s.begin(), s.end());
    if (!quiet()) {
      fmt::print(o.out == kStdio ? stderr : stdout, "input {} bytes, stream {} bytes, ratio {:.3f} (input / stream)\n",
                 len, result.size(),
                 result.empty() ? 0.0 : static_cast<double>(len) / static_cast<double>(result.size()));
    }
  }
  if (auto err = writeOutput(o.out, result, o.force)) {
    return dataError(kName, err.text());
  }
  return kExitOk;
}

const Registrar reg{Command{
    kName, "compress or decompress an LZSS stream against a dictionary",
    "usage: blobtool lzss compress --dict FILE IN OUT [--pieces N] [-f]\n"
    "       blobtool lzss decompress --dict FILE IN OUT [-f]\n"
    "\n"
    "compress    writes the stream of IN (header and body) to OUT and prints the\n"
    "            input size, stream size and ratio. With --pieces N the input is\n"
    "            written in N consecutive pieces, as a blob is filled block by block.\n"
    "decompress  decodes the stream IN against the same dictionary into OUT.\n"
    "\n"
    "IN may be - (stdin). OUT may also be given as -o OUT; - writes stdout (the\n"
    "sizes then go to stderr). An existing OUT is only replaced with -f/--force.\n"
    "The dictionary is used as given, with 0xFE 0xFF appended when it lacks either.\n"
    "\n"
    "example:\n"
    "  $ blobtool lzss compress --dict samples/dict.bin samples/blocks/22431084.rlp blocks.lzss\n"
    "  $ blobtool lzss decompress --dict samples/dict.bin blocks.lzss -o - | cmp - samples/blocks/22431084.rlp\n",
    run}};

}  // namespace

}  // namespace blobtool
