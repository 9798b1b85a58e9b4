// SPDX-License-Identifier: Apache-2.0
// blobtool dict: builds, trains and evaluates preset dictionaries.
//
// A good preset dictionary holds what block payloads repeat: addresses,
// method selectors, RLP framing of typical transactions. Every mode works on
// the payload form of the blocks, exactly as the compressor encodes them
// (sender, then signing payload per transaction; blob transactions dropped).
//
//   dict -o OUT [--size N] BLOCKS...          the newest N bytes of payload
//   dict --train -o OUT [--size N] BLOCKS...  dictionary::Train's selection
//   dict --evaluate DICT... [--limit N] [--json] BLOCKS...
//                                             blobs filled with each
//                                             dictionary and with none, side
//                                             by side (blob::v1::EvaluateDictionary)
//
// Built dictionaries always hold the reserved bytes FE FF, so a compressor
// and a decompressor checksum the very same bytes.
#include <unistd.h>

#include <cstdio>

#include <fmt/format.h>

#include "blob/v1/blob_maker.hpp"
#include "blob/v1/encode.hpp"
#include "blob/v1/evaluate.hpp"
#include "blocks_input.hpp"
#include "command.hpp"
#include "common/file.hpp"
#include "dictionary/train.hpp"
#include "ethereum/codec.hpp"
#include "lzss/priming.hpp"
#include "options.hpp"
#include "output.hpp"

namespace blobtool {
namespace {

constexpr int64_t kDefaultLimit = 131072;
// Training sets this large (blocks) show progress on a terminal.
constexpr size_t kProgressBlocks = 256;
// The label of the baseline run in the table and in progress and error messages. printJson writes
// null for that row instead, so a real file of this name cannot be confused with it.
constexpr const char* kNoDictionary = "(none)";

// One payload per input block, in input order; a block left without transactions still has its
// entry.
struct Payloads {
  std::vector<common::Bytes> payloads;
  size_t droppedBlobTxs = 0;
};

// The payload form of every block, blob transactions dropped.
common::Result<Payloads> payloadsOf(const std::vector<InputBlock>& blocks, bool progress) {
  Payloads out;
  out.payloads.reserve(blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    const auto& b = blocks[i];
    auto block = ethereum::DecodeBlockRlp(b.rlp);
    // The block's source goes in front of the error, since the decoder sees only bytes and cannot
    // say which input they came from.
    if (!block) return common::Error::wrap(b.source + ": ", block.error());
    auto& txs = block->Transactions;
    const size_t before = txs.size();
    // Must happen before encoding, so that these transactions never reach the payload. The number
    // dropped is the difference in size before and after.
    std::erase_if(txs, [](const ethereum::Transaction& t) { return t.Type() == ethereum::kBlobTxType; });
    out.droppedBlobTxs += before - txs.size();
    common::Bytes p;
    if (auto e = blob::v1::EncodeBlockForCompression(*block, p)) return common::Error::wrap(b.source + ": ", e);
    out.payloads.push_back(std::move(p));
    // The carriage return rewrites the same terminal line, and only every 64th block does so, to
    // keep the output small. The line after the loop prints the final count and ends it with a
    // newline.
    if (progress && (i + 1) % 64 == 0) fmt::print(stderr, "\rencoding payloads: {} / {} blocks", i + 1, blocks.size());
  }
  if (progress) fmt::print(stderr, "\rencoding payloads: {} / {}\n", blocks.size(), counted(blocks.size(), "block"));
  return out;
}

// Below this size a dictionary holds too few of the addresses, selectors and
// framing that blocks repeat to matter: a warning says so.
constexpr int64_t kUsefulDictSize = 1024;

// Checks the names and the size before reading any block, then hands the payloads to one of two
// builders. Both leave their result in the same buffer, so writing and reporting are shared.
int buildDict(const Options& opt, bool train) {
  const std::string out = opt.get("-o");
  const auto& inputs = opt.positional();
  if (out.empty() || inputs.empty()) return usageError("dict", "need -o OUT and at least one block file");
  std::string err;
  // The trainer's minimum size is applied to the plain mode too.
  const auto size = opt.number("--size", static_cast<int64_t>(dictionary::kDefaultTrainedDictSize),
                               static_cast<int64_t>(dictionary::kMinTrainedDictSize), err);
  if (!size) return usageError("dict", err);
  // The cap is 2097152 - 780000 = 1317152 bytes and is tested here for training only; the plain
  // mode accepts larger sizes.
  if (train && static_cast<size_t>(*size) > dictionary::kMaxReachableDictSize) {
    return usageError("dict", fmt::format("--size is at most {} (dictionary + 780000 bytes of content within the "
                                          "2097152-byte reach of a dynamic reference)",
                                          dictionary::kMaxReachableDictSize));
  }
  // Only a warning: the build goes on with the size asked for.
  if (*size < kUsefulDictSize) {
    warning("dict", fmt::format("--size {} is below {} bytes: a dictionary that small barely shortens a blob "
                                "(the default is {})",
                                *size, kUsefulDictSize, dictionary::kDefaultTrainedDictSize));
  }
  auto blocks = readBlocks(inputs);
  if (!blocks) return dataError("dict", blocks.error().text());
  // Needs both a terminal on stderr and a large enough input, so logs and pipes do not fill up
  // with carriage returns.
  const bool progress = isatty(STDERR_FILENO) && blocks->size() >= kProgressBlocks;
  auto p = payloadsOf(*blocks, progress);
  if (!p) return dataError("dict", p.error().text());

  common::Bytes dict;
  if (train) {
    dictionary::TrainOptions o;
    if (progress) {
      // The stage's progress arrives as a fraction and is shown as a percentage. The trailing
      // blanks cover what is left of a longer stage name printed before.
      o.progress = [](std::string_view stage, double done) {
        fmt::print(stderr, "\rtraining: {} {:3.0f}%   ", stage, 100 * done);
      };
    }
    // The views borrow the payload buffers, so the payloads must stay alive and unchanged until
    // training returns.
    const std::vector<common::ByteView> samples(p->payloads.begin(), p->payloads.end());
    auto d = dictionary::Train(samples, static_cast<size_t>(*size), o);
    // Ends the progress line before the result is tested, so that an error message starts on a
    // line of its own.
    if (progress) fmt::print(stderr, "\n");
    if (!d) return dataError("dict", d.error().text());
    dict = std::move(d).value();
  } else {
    // Joins all the payloads in the order they were read and then cuts from the front, so what
    // counts as newest is whatever comes last. With 150000 bytes and a size of 65536, the first
    // 84464 bytes go.
    for (const auto& pl : p->payloads) dict.insert(dict.end(), pl.begin(), pl.end());
    const auto keep = static_cast<size_t>(*size);
    if (dict.size() > keep) dict.erase(dict.begin(), dict.end() - static_cast<long>(keep));
    // Has to follow the cut, which could otherwise remove the only FE or FF the data held. When
    // the pair is appended, the dictionary comes out two bytes longer than the size asked for.
    dict = lzss::AugmentDict(dict);
  }
  if (auto e = writeOutput(out, dict, opt.has("--force"))) return dataError("dict", e.text());
  if (!quiet()) {
    // With the dictionary itself going to stdout, the summary moves to stderr; otherwise its text
    // would end up among the dictionary bytes.
    std::FILE* to = out == kStdio ? stderr : stdout;
    fmt::print(to, "wrote {} ({} bytes from {}", outputName(out), dict.size(), counted(blocks->size(), "block"));
    if (p->droppedBlobTxs) fmt::print(to, ", {} blob transactions dropped", p->droppedBlobTxs);
    fmt::print(to, ")\n");
  }
  return kExitOk;
}

std::string jsonString(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      out += fmt::format("\\u{:04x}", u);
    } else {
      out += c;
    }
  }
  return out + "\"";
}

struct Row {
  std::string name;
  blob::v1::DictEvaluation ev;
};

// Gives 0 when no blob was made, for example when no block fitted, so the table and the JSON hold
// a plain number rather than a NaN or an infinity.
double perBlob(int64_t v, int64_t blobs) { return blobs ? static_cast<double>(v) / static_cast<double>(blobs) : 0; }
double ratio(int64_t a, int64_t b) { return b ? static_cast<double>(a) / static_cast<double>(b) : 0; }

// The first row must be the run without a dictionary, because the last two columns measure every
// row against it. evaluate puts it there.
void printTable(const std::vector<Row>& rows, int64_t limit, size_t nbBlocks, size_t dropped) {
  fmt::print("{}", counted(nbBlocks, "block"));
  if (dropped) fmt::print(" ({} dropped)", counted(dropped, "blob transaction"));
  fmt::print(", blobs of at most {} bytes\n", limit);
  // Ten is the length of the heading "dictionary"; longer names widen the column for all rows.
  size_t w = 10;
  for (const auto& r : rows) w = std::max(w, r.name.size());
  fmt::print("{:<{}} {:>9} {:>6} {:>11} {:>10} {:>12} {:>7} {:>10} {:>9} {:>9}\n", "dictionary", w, "bytes", "blobs",
             "blocks/blob", "bytes/blob", "content/blob", "ratio", "alone", "content", "alone");
  const auto& none = rows.front().ev;
  const double noneContent = blob::v1::ContentPerBlob(none, limit);
  for (const auto& r : rows) {
    const auto& e = r.ev;
    const double content = blob::v1::ContentPerBlob(e, limit);
    // Skipped blocks do not count towards blocks per blob: 100 blocks with 2 skipped in 7 blobs
    // give 14.0. The comparisons are relative changes, so content of 450000 against 400000 shows
    // +12.50%, and 90 bytes alone against 100 shows -10.00%. A baseline of zero shows 0 instead of
    // dividing.
    fmt::print("{:<{}} {:>9} {:>6} {:>11.1f} {:>10.0f} {:>12.0f} {:>7.3f} {:>10} {:>+8.2f}% {:>+8.2f}%\n", r.name, w,
               e.dictBytes, e.blobs, perBlob(e.blocks - e.skipped, e.blobs), perBlob(e.blobBytes, e.blobs), content,
               ratio(e.rlpBytes, e.blobBytes), e.aloneBytes, noneContent > 0 ? 100 * (content / noneContent - 1) : 0.0,
               none.aloneBytes > 0 ? 100 * (ratio(e.aloneBytes, none.aloneBytes) - 1) : 0.0);
  }
  fmt::print(
      "content/blob: payload bytes per blob filled to the limit; alone: LZSS bytes of each block compressed\n"
      "on its own, summed; the last two columns compare with no dictionary (more content, fewer bytes alone\n"
      "is better).\n");
  for (const auto& r : rows) {
    if (r.ev.skipped) fmt::print("{}: {} left out, fitting no blob\n", r.name, counted(r.ev.skipped, "block"));
  }
}

void printJson(const std::vector<Row>& rows, int64_t limit, size_t nbBlocks, size_t dropped) {
  // The object is written piece by piece with format strings, in which doubled braces stand for
  // single ones. Names must go through jsonString, since nothing else escapes them here.
  fmt::print("{{\"limit\":{},\"blocks\":{},\"droppedBlobTxs\":{},\"dictionaries\":[", limit, nbBlocks, dropped);
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& e = rows[i].ev;
    fmt::print(
        "{}{{\"path\":{},\"dictBytes\":{},\"blobs\":{},\"fullBlobs\":{},\"skipped\":{},\"rlpBytes\":{},"
        "\"contentBytes\":{},\"blobBytes\":{},\"blocksPerBlob\":{:.3f},\"bytesPerBlob\":{:.1f},"
        "\"contentPerBlob\":{:.1f},\"ratio\":{:.4f},\"aloneBytes\":{}}}",
        i ? "," : "", i == 0 ? "null" : jsonString(rows[i].name), e.dictBytes, e.blobs, e.fullBlobs, e.skipped,
        e.rlpBytes, e.contentBytes, e.blobBytes, perBlob(e.blocks - e.skipped, e.blobs), perBlob(e.blobBytes, e.blobs),
        blob::v1::ContentPerBlob(e, limit), ratio(e.rlpBytes, e.blobBytes), e.aloneBytes);
  }
  fmt::print("]}}\n");
}

// Runs the same blocks and the same limit through each dictionary, one after the other, so the
// rows differ only by the dictionary. Rows are printed after the last run, and an error in any of
// them ends the command without a table.
int evaluate(const Options& opt) {
  std::vector<std::string> dicts;
  for (const auto& v : opt.all("--evaluate")) {
    size_t from = 0;
    for (;;) {
      // Splits each value at its colons, so a:b and two separate options mean the same. Empty
      // parts, as in a::b, are dropped. A path that contains a colon is always split.
      const size_t colon = v.find(':', from);
      const std::string part = v.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
      if (!part.empty()) dicts.push_back(part);
      if (colon == std::string::npos) break;
      from = colon + 1;
    }
  }
  const auto& inputs = opt.positional();
  if (dicts.empty() || inputs.empty()) return usageError("dict", "need --evaluate DICT and at least one block file");
  std::string err;
  const auto limit = opt.number("--limit", kDefaultLimit, blob::v1::MinBlobLimit(), err);
  if (!limit) return usageError("dict", err);
  auto blocks = readBlocks(inputs);
  if (!blocks) return dataError("dict", blocks.error().text());
  std::vector<common::Bytes> rlps;
  size_t dropped = 0;
  for (const auto& b : *blocks) {
    size_t n = 0;
    // Unlike buildDict, this keeps the blocks as RLP and only takes the blob transactions out,
    // because EvaluateDictionary is given blocks and not payloads. The count comes back through n
    // and is summed for the report.
    auto rlp = dropBlobTransactions(b.rlp, n);
    if (!rlp) return dataError("dict", fmt::format("{}: {}", b.source, rlp.error().text()));
    dropped += n;
    rlps.push_back(std::move(rlp).value());
  }
  // The views point into rlps, so they are made once it is complete, and it must not change while
  // the evaluations run.
  const std::vector<common::ByteView> views(rlps.begin(), rlps.end());
  const bool progress = isatty(STDERR_FILENO) && !opt.has("--json");

  // The baseline goes in first with empty bytes. printTable compares against the first row and
  // printJson writes null as its path, so nothing may be put ahead of it.
  std::vector<std::pair<std::string, common::Bytes>> runs = {{kNoDictionary, {}}};
  // All dictionaries are read before the first evaluation, so a mistyped path fails at once and
  // not after the earlier runs.
  for (const auto& d : dicts) {
    auto bytes = common::readFile(d);
    if (!bytes) return dataError("dict", bytes.error().text());
    runs.emplace_back(d, std::move(bytes).value());
  }
  std::vector<Row> rows;
  for (const auto& [name, dict] : runs) {
    if (progress) fmt::print(stderr, "\revaluating {} ...", name);
    auto ev = blob::v1::EvaluateDictionary(dict, views, *limit);
    if (!ev) {
      if (progress) fmt::print(stderr, "\n");
      std::string text = ev.error().text();
      // Name the block by its source rather than its index.
      for (size_t i = 0; i < blocks->size(); ++i) {
        // The tag includes the colon and the blank, so "block 1: " does not match a message about
        // block 12. Only a message that starts with the tag is rewritten, and its remaining text
        // is kept after the block's source.
        const std::string tag = fmt::format("block {}: ", i);
        if (text.rfind(tag, 0) == 0) {
          text = (*blocks)[i].source + ": " + text.substr(tag.size());
          break;
        }
      }
      return dataError("dict", fmt::format("{}: {}", name, text));
    }
    rows.push_back({name, *ev});
  }
  // Goes back to the start of the line and erases it with the terminal's clear code, so the table
  // does not begin behind leftover progress text.
  if (progress) fmt::print(stderr, "\r\033[K");
  if (opt.has("--json")) {
    printJson(rows, *limit, blocks->size(), dropped);
  } else {
    printTable(rows, *limit, blocks->size(), dropped);
  }
  return kExitOk;
}

// The options alone choose the mode, and those of the other mode are refused rather than ignored.
// Whether an output name and inputs were given is left to buildDict and evaluate.
int runDict(const Args& args) {
  Options opt({"-o", "--size", "--evaluate", "--limit"}, {"--train", "--json", "--force"});
  if (auto e = opt.parse(args); !e.empty()) return usageError("dict", e);
  if (opt.has("--evaluate")) {
    if (opt.has("--train") || opt.has("-o") || opt.has("--size")) {
      return usageError("dict", "--evaluate takes no --train, -o or --size");
    }
    return evaluate(opt);
  }
  if (opt.has("--json") || opt.has("--limit")) return usageError("dict", "--json and --limit go with --evaluate");
  return buildDict(opt, opt.has("--train"));
}

const Registrar reg(
    {"dict", "build, train or evaluate a dictionary from the payload form of blocks",
     "usage: blobtool dict -o OUT [--size N] [-f] BLOCKS...\n"
     "       blobtool dict --train -o OUT [--size N] [-f] BLOCKS...\n"
     "       blobtool dict --evaluate DICT[:DICT...] [--evaluate DICT...] [--limit N] [--json] "
     "BLOCKS...\n"
     "\n"
     "Every mode re-encodes the blocks as the compressor does (blob transactions\n"
     "dropped). A dictionary written here always holds the reserved bytes FE FF.\n"
     "\n"
     "  -o OUT         keeps the newest N bytes (default 65536) of the payloads.\n"
     "  --train        picks the substrings that recur across blocks (weighted by\n"
     "                 how many blocks hold them) and fills the rest with the newest\n"
     "                 bytes; with no more data than N bytes, all of it. N is at most\n"
     "                 1317152: dictionary + 780000 bytes of blob content must stay\n"
     "                 within the 2097152-byte reach of a dynamic reference.\n"
     "  --evaluate     fills blobs of at most --limit bytes (default 131072) from the\n"
     "                 blocks with each dictionary and with none, and prints side by\n"
     "                 side: blobs, blocks and bytes per blob, content per blob, the\n"
     "                 ratio of RLP input to blob bytes, and the bytes of each block\n"
     "                 compressed alone. Train on older blocks, evaluate on newer.\n"
     "  --json         the evaluation as one JSON object.\n"
     "  -f, --force    replace an existing OUT. BLOCKS may be - (stdin), OUT - (stdout).\n"
     "\n"
     "example:\n"
     "  $ blobtool dict -o dict.bin tests/fixtures/mainnet/15537393.rlp tests/fixtures/mainnet/17034869.rlp\n"
     "  $ blobtool dict --train -o trained.bin tests/fixtures/mainnet/14764013.rlp "
     "tests/fixtures/mainnet/15537394.rlp\n"
     "  $ blobtool dict --evaluate samples/dict.bin:trained.bin --limit 131072 "
     "tests/fixtures/mainnet/22431084.rlp\n",
     runDict});

}  // namespace
}  // namespace blobtool
