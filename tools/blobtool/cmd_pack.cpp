// SPDX-License-Identifier: Apache-2.0
// blobtool pack / unpack: field-element packing of a file, at 252 or 254 data
// bits per 32-byte word, with the 0xFF terminal symbol unless --no-terminal.
// IN may be - (stdin); OUT may be given as -o OUT, and - is stdout.
#include <fmt/format.h>

#include "command.hpp"
#include "common/file.hpp"
#include "options.hpp"
#include "output.hpp"
#include "packing/packing.hpp"

namespace blobtool {
namespace {

// Both commands share one path: parse fills this struct, then run reads the input whole, converts
// it in memory and writes the result. Writing comes last, so input that fails to convert never
// reaches the output step. The two registrations at the end bind each command name to run with a
// fixed direction.
struct PackArgs {
  std::string in, out;
  // Stays 0 until parse accepts --bits; after a successful parse it is 252 or 254.
  int bits = 0;
  bool noTerminal = false;
  bool force = false;
};

// Parses IN OUT --bits 252|254 [--no-terminal]; returns an error text or "".
std::string parse(const Args& args, PackArgs& p) {
  Options opt({"--bits", "-o"}, {"--no-terminal", "--force"});
  if (auto e = opt.parse(args); !e.empty()) return e;
  const std::string bits = opt.get("--bits");
  if (bits.empty()) return "--bits 252|254 is required";
  // The value is compared as text, so a spelling such as 0254 is refused too.
  if (bits != "252" && bits != "254") return fmt::format("--bits takes 252 or 254, not {}", bits);
  p.bits = bits == "252" ? 252 : 254;
  p.noTerminal = opt.has("--no-terminal");
  p.force = opt.has("--force");
  auto positional = opt.positional();
  // Appending the -o value last gives IN -o OUT the same order as IN OUT. IN OUT -o OTHER makes
  // three entries and fails the count check below.
  if (opt.has("-o")) positional.push_back(opt.get("-o"));
  if (positional.size() != 2) return "expects an input and an output file (IN OUT or IN -o OUT)";
  p.in = positional[0];
  p.out = positional[1];
  return "";
}

// The name only labels error messages; the pack flag alone picks the direction.
int run(std::string_view name, const Args& args, bool pack) {
  PackArgs p;
  if (auto err = parse(args, p); !err.empty()) return usageError(name, err);
  auto in = readInput(p.in);
  if (!in) return dataError(name, in.error().text());
  common::Bytes out;
  if (pack) {
    // An empty option list leaves the 0xFF terminal on.
    std::vector<packing::PackAlignOption> opts;
    if (p.noTerminal) opts.push_back(packing::NoTerminalSymbol());
    if (auto n = packing::PackAlign(out, *in, p.bits, opts); !n) return dataError(name, n.error().text());
  } else {
    // Width and terminal choice must match those used for packing. Without the terminal the
    // original length is lost: one byte packed at 254 bits comes back as 32 bytes, the 254 data
    // bits rounded up to whole bytes.
    auto r = packing::UnpackAlign(*in, p.bits, p.noTerminal);
    if (!r) return dataError(name, r.error().text());
    out = std::move(r).value();
  }
  // The test is the reverse of those above: a true value here is an error, not a success.
  if (auto e = writeOutput(p.out, out, p.force)) return dataError(name, e.text());
  return kExitOk;
}

// Constructing this namespace-scope object registers the command. The lambda repeats the name
// because run has no other way to learn it.
const Registrar packReg({"pack", "pack a file into 32-byte field-element words (252 or 254 bits each)",
                         "usage: blobtool pack IN OUT --bits 252|254 [--no-terminal] [-f]\n"
                         "\n"
                         "Cuts IN into chunks of 252 or 254 bits and writes each chunk as one\n"
                         "32-byte big-endian word to OUT (the top 4 or 2 bits of every word are\n"
                         "zero). A terminal byte 0xFF follows the data unless --no-terminal is\n"
                         "given; it lets unpack find the end of the data. Blobs use 254 bits with\n"
                         "the terminal byte, dictionary checksums 252 bits. IN may be - (stdin),\n"
                         "OUT may be given as -o OUT and - is stdout; an existing OUT is only\n"
                         "replaced with -f/--force.\n"
                         "\n"
                         "example:\n"
                         "  $ blobtool pack samples/dict.bin dict.packed --bits 254\n",
                         [](const Args& a) { return run("pack", a, true); }});

// Same argument parsing as pack, so --bits is required here too.
const Registrar unpackReg({"unpack", "undo the field-element packing of a file",
                           "usage: blobtool unpack IN OUT --bits 252|254 [--no-terminal] [-f]\n"
                           "\n"
                           "Reads IN as 32-byte words of 252 or 254 data bits and writes their data\n"
                           "bits to OUT. Unless --no-terminal is given, the last non-zero byte must\n"
                           "be the terminal byte 0xFF; it and what follows are dropped. With\n"
                           "--no-terminal the output runs to the end of the last word, padded with\n"
                           "zero bits. IN may be - (stdin), OUT may be given as -o OUT and - is\n"
                           "stdout.\n"
                           "\n"
                           "example:\n"
                           "  $ blobtool pack samples/dict.bin dict.packed --bits 254\n"
                           "  $ blobtool unpack dict.packed -o - --bits 254 | cmp - samples/dict.bin\n",
                           [](const Args& a) { return run("unpack", a, false); }});

}  // namespace
}  // namespace blobtool
