// SPDX-License-Identifier: Apache-2.0
// blobtool compress / decompress / roundtrip: the main job.
//
//   compress    blocks -> DIR/blob-NNN.bin and DIR/manifest.json, each blob
//               written the moment it is closed
//   decompress  blobs (files, "-", or a folder with its manifest) -> the RLP
//               list of rebuilt blocks, through the dispatcher
//   roundtrip   both, then checks every block and transaction field and that
//               each transaction's sender comes back in R
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "blob/dispatch.hpp"
#include "blob/rebuild/decoded_block.hpp"
#include "blob/v1/blob_maker.hpp"
#include "blob_fill.hpp"
#include "blob_forms.hpp"
#include "blob_info.hpp"
#include "command.hpp"
#include "common/hex.hpp"
#include "default_dict.hpp"
#include "ethereum/codec.hpp"
#include "ethereum/rlp.hpp"
#include "ethereum/signature.hpp"
#include "ethereum/tx_encoding.hpp"
#include "json.hpp"
#include "manifest.hpp"
#include "options.hpp"
#include "output.hpp"
#include "packing/unit.hpp"

namespace blobtool {
namespace {

// Shared options of compress and roundtrip.
std::string fillOptions(const char* cmd, const Options& opt, FillOptions& o) {
  // Filled by opt.number() when it yields no value. The function returns the text of a usage
  // error, and an empty string means o is complete.
  std::string err;
  o.dict = dictOption(opt);
  if (o.dict.empty()) return "--dict FILE is required (there is no default dictionary beside blobtool)";
  // The default 0 lies below the minimum of 1, so a zero further down can only mean that the
  // option was not given.
  auto unit = opt.number("--blobs-per-unit", 0, 1, err);
  if (!unit) return err;
  // Checked on the 64-bit value, before the narrowing to int below.
  if (*unit > packing::kMaxBlobsPerUnit) {
    return fmt::format("--blobs-per-unit is at most {} (the blobs of one transaction), not {}",
                       packing::kMaxBlobsPerUnit, *unit);
  }
  o.blobsPerUnit = static_cast<int>(*unit);
  // With --blobs-per-unit 2 this is 2 x 131072 = 262144 bytes. Without the option it is 0, which
  // the checks below read as "no units".
  const int64_t unitSize = o.blobsPerUnit * kEip4844BlobSize;
  // The unit size doubles as the default limit, so units work without --limit. When there are no
  // units that default is 0, and the next check turns it into a demand for the option.
  auto limit = opt.number("--limit", unitSize, blob::v1::MinBlobLimit(), err);
  if (!limit) return err;
  if (*limit == 0) return "--limit N is required";
  // A packed blob larger than the unit could not be cut into the promised number of files. A
  // smaller limit is accepted, and padding fills the rest.
  if (unitSize > 0 && *limit > unitSize) {
    return fmt::format("--blobs-per-unit {} holds {} bytes, so --limit can be at most that", o.blobsPerUnit, unitSize);
  }
  o.limit = *limit;
  auto every = opt.number("--batch-every", 0, 0, err);
  if (!every) return err;
  o.batchEvery = *every;
  o.skipOversized = opt.has("--skip-oversized");
  o.dropBlobTxs = opt.has("--drop-blob-txs");
  // Units are padded even without --pad, because each of their files must have the full blob size.
  o.pad = opt.has("--pad") || unitSize > 0;
  // Padding without units gives a single blob of 131072 bytes, so a limit of 131073 is refused
  // here. Units are exempt, having been checked against their own size above.
  if (o.pad && unitSize == 0 && o.limit > kEip4844BlobSize) {
    return fmt::format("--pad makes blobs of {} bytes, so --limit can be at most {}", kEip4844BlobSize,
                       kEip4844BlobSize);
  }
  if (opt.positional().empty()) return fmt::format("{} needs at least one block file (or - for stdin)", cmd);
  // Reached only without --pad, since the padded case has already returned an error. A larger
  // limit is allowed for unpadded blobs, so this warns and carries on.
  if (unitSize == 0 && o.limit > kEip4844BlobSize) {
    warning(cmd, fmt::format("--limit {} is above {}, the size of one EIP-4844 blob", o.limit, kEip4844BlobSize));
  }
  return {};
}

// The items of the RLP list a decompression returns.
common::Result<std::vector<common::Bytes>> listItems(common::ByteView rlp) {
  auto top = ethereum::ReadRlpValue(rlp);
  if (!top) return top.error();
  std::vector<common::Bytes> out;
  ethereum::RlpReader r(top->content, true);
  while (!r.atEnd()) {
    common::Bytes item;
    // Each item must be a byte string holding one encoded block. A nested list gives an error, so
    // a bare block passed in here is not mistaken for a list of blocks.
    if (auto e = r.bytes(item)) return e;
    out.push_back(std::move(item));
  }
  return out;
}

// Prints a JSON document on stdout.
void printJson(const Json& doc) { fmt::print("{}\n", doc.dump()); }

// Exit code and last words of a fill that stopped early.
int fillEnd(const char* cmd, const FillResult& r, const std::string& where) {
  // A failure outranks an interrupt: when both are set, the error decides the message and the exit
  // code.
  if (r.failure) return dataError(cmd, r.failure.text());
  if (r.interrupted) {
    fmt::print(stderr, "blobtool {}: interrupted; {} {}\n", cmd, counted(r.blobs.size(), "whole blob"), where);
    return kExitInterrupted;
  }
  return kExitOk;
}

// Checks the options, opens the folder, then lets fillBlobs pull blocks from the reader and push
// each closed blob to the manifest writer. Option mistakes go through usageError, and everything
// after that through dataError or fillEnd.
int runCompress(const Args& args) {
  Options opt({"--dict", "--limit", "--batch-every", "--blobs-per-unit", "-o"},
              {"--skip-oversized", "--drop-blob-txs", "--pad", "--json", "--force"});
  if (auto e = opt.parse(args); !e.empty()) return usageError("compress", e);
  FillOptions o;
  if (auto e = fillOptions("compress", opt, o); !e.empty()) return usageError("compress", e);
  const std::string dir = opt.get("-o");
  if (dir.empty()) return usageError("compress", "-o DIR is required");
  if (dir == kStdio)
    return usageError(
        "compress",
        "compress writes a folder of blobs and its manifest; -o - (stdout) cannot hold them, name a folder");
  const bool force = opt.has("--force");
  // Opened before any block is read, so a folder that cannot be used ends the run before stdin is
  // consumed.
  auto folder = ManifestWriter::Open(dir, force, o.limit, o.pad);
  if (!folder) return dataError("compress", folder.error().text());
  ManifestWriter& manifest = *folder;
  // Must precede the reader's first read, because BlockReader and the fill rely on interrupted()
  // to stop in good order.
  watchInterrupts();
  BlockReader reader(opt.positional());
  // The callback runs for each closed blob, so the blobs finished before an interrupt or a failure
  // have already been handed to the manifest.
  auto r = fillBlobs(
      reader, o, [&](const FilledBlob& b) { return manifest.add(b); }, "compress");
  if (!r) return dataError("compress", r.error().text());
  const bool complete = !r->failure && !r->interrupted;
  // finish() runs after a failed or interrupted fill too, and is told which case it is. Its own
  // error is kept only when there is no earlier one, so the first cause is what gets reported.
  if (auto e = manifest.finish(complete); e && !r->failure) r->failure = e;
  if (opt.has("--json")) {
    Json doc = summaryJson(*r, o.limit);
    doc.set("folder", dir)
        .set("manifest", manifest.written() ? Json(manifest.path()) : Json())
        .set("complete", complete);
    if (r->failure) doc.set("error", r->failure.text());
    printJson(doc);
  } else {
    printSummary(*r, o.limit);
  }
  // The summary or JSON is printed before this, so a run that stopped early still reports the
  // blobs it closed.
  return fillEnd("compress", *r,
                 manifest.written() ? fmt::format("in {}, listed in {}", dir, manifest.path()) : "written");
}

// Writes the blocks as one file per block, OUT/block-NNNN.rlp. A folder that
// holds block files already is refused, unless force: then they are removed
// first, so that no block of an earlier run stays beside the new ones.
common::Error writeSplit(const std::string& out, const std::vector<common::Bytes>& blocks, bool force) {
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  if (ec) return common::errorf("cannot create {}: {}", out, ec.message());
  // Names are gathered first and removed later, so a refusal leaves the folder untouched and
  // nothing is deleted while the directory is being walked.
  std::vector<std::string> old;
  for (const auto& entry : std::filesystem::directory_iterator(out, ec)) {
    const std::string name = entry.path().filename().string();
    // Only names of the form this function writes are matched; other files in the folder are
    // neither a reason to refuse nor removed.
    if (name.starts_with("block-") && name.ends_with(".rlp")) old.push_back(name);
  }
  if (ec) return common::errorf("cannot list {}: {}", out, ec.message());
  if (!old.empty() && !force) {
    return common::errorf("{} already holds block files (use -f/--force to replace them)", out);
  }
  for (const auto& name : old) {
    if (auto e = removeIfExists(fmt::format("{}/{}", out, name))) return e;
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    // Indexes start at 0 and are padded to four digits, so the 13th block becomes block-0012.rlp.
    // No overwrite is asked for, because the old block files are gone by now.
    if (auto e = writeOutput(fmt::format("{}/block-{:04}.rlp", out, i), blocks[i], false)) return e;
  }
  return {};
}

// Collects the blocks of every blob in memory and writes only after the last one has been read. A
// bad blob anywhere in the arguments therefore leaves the output as it was.
int runDecompress(const Args& args) {
  Options opt({"--dict", "-o", "--format", "--blobs-per-unit"}, {"--split", "--json", "--force"});
  if (auto e = opt.parse(args); !e.empty()) return usageError("decompress", e);
  std::string unitErr;
  const auto unit = opt.number("--blobs-per-unit", 0, 1, unitErr);
  if (!unit) return usageError("decompress", unitErr);
  const std::string format = opt.get("--format", "list");
  if (format != "list" && format != "concat") {
    return usageError("decompress", fmt::format("--format is list or concat, not '{}'", format));
  }
  // Tests whether --format was given and not its value, since the value is "list" by default and
  // would clash with every --split.
  if (opt.has("--format") && opt.has("--split"))
    return usageError("decompress", "--format and --split exclude each other");
  const std::string out = opt.get("-o");
  const std::string dicts = dictOption(opt);
  // The dictionary counts as missing only when dictOption finds none, so --dict itself may be left
  // out where a default exists.
  if (dicts.empty() || out.empty() || opt.positional().empty()) {
    return usageError("decompress", "need --dict FILE[:FILE...], -o OUT and at least one blob (or - for stdin)");
  }
  const bool toStdout = out == kStdio;
  if (toStdout && opt.has("--split"))
    return usageError("decompress", "--split writes a folder of block files; -o - (stdout) cannot hold them");
  if (toStdout && opt.has("--json")) return usageError("decompress", "--json and -o - would both write stdout");
  auto store = loadStoreList(dicts);
  if (!store) return dataError("decompress", store.error().text());
  // The clamp to 64 keeps the cast to int in range for any number the option accepts.
  auto inputs = blobInputs(opt.positional(), static_cast<int>(std::min<int64_t>(*unit, 64)));
  if (!inputs) return dataError("decompress", inputs.error().text());
  std::vector<common::Bytes> blocks;
  Json perBlob = Json::array();
  blob::Workspace ws;  // one set of buffers for every blob
  for (const auto& in : *inputs) {
    const std::string name = inputName(in.path);
    auto blob = readBlobInput(in);
    if (!blob) return dataError("decompress", blob.error().text());
    // A file may hold the raw blob, its hex, or a sidecar document of several.
    auto heldList = heldBlobs(std::move(blob).value(), name);
    if (!heldList) return dataError("decompress", heldList.error().text());
    for (auto& held : *heldList) {
      // The header is read before decompression for two reasons: it gives the checksum for the
      // dictionary check, and the version for the verbose line and the JSON.
      auto head = readBlobHead(held.bytes);
      if (!head) return dataError("decompress", fmt::format("{}: {}", held.name, head.error().text()));
      // Done before DecompressBlob, so that a missing dictionary is reported with the checksum the
      // blob needs and the dictionaries that were given.
      if (auto e = checkDictionary(*head, *store, held.name, dicts)) return dataError("decompress", e.text());
      auto rlp = blob::DecompressBlob(held.bytes, *store, ws);
      if (!rlp) return dataError("decompress", fmt::format("{}: {}", held.name, rlp.error().text()));
      // The result for each blob is a list of its own. It is opened here so that the blocks of all
      // blobs can be joined into one output instead of a series of lists.
      auto items = listItems(*rlp);
      if (!items) return dataError("decompress", fmt::format("{}: {}", held.name, items.error().text()));
      if (verbose())
        fmt::print(stderr, "{}: v{} blob, {}\n", held.name, head->version, counted(items->size(), "block"));
      // Records items->size() before the loop below moves the blocks out. One entry is made per
      // blob held, so an input with three blobs adds three.
      perBlob.push(Json::object()
                       .set("file", held.name)
                       .set("size", held.bytes.size())
                       .set("version", head->version)
                       .set("dictChecksum", common::toHex(head->dictChecksum))
                       .set("blocks", items->size()));
      for (auto& b : *items) blocks.push_back(std::move(b));
    }
  }
  const bool force = opt.has("--force");
  if (opt.has("--split")) {
    if (auto e = writeSplit(out, blocks, force)) return dataError("decompress", e.text());
  } else {
    common::Bytes all;
    // Concatenation needs no separators, because each block's RLP header gives its length;
    // openNext() splits such a file the same way.
    if (format == "concat") {
      for (const auto& b : blocks) all.insert(all.end(), b.begin(), b.end());
    } else {
      // Each block is wrapped as a byte string, not spliced in as a list. That is what lets
      // listFormBlocks tell this output from a block when it is read back.
      ethereum::RlpWriter w(all);
      const size_t mark = w.beginList();
      for (const auto& b : blocks) w.bytes(b);
      w.endList(mark);
    }
    if (auto e = writeOutput(out, all, force)) return dataError("decompress", e.text());
  }
  if (opt.has("--json")) {
    printJson(Json::object()
                  .set("blocks", Json::object().set("out", blocks.size()))
                  .set("blobs", std::move(perBlob))
                  .set("output", out)
                  .set("split", opt.has("--split")));
  } else if (!quiet()) {
    // With -o - stdout carries the blocks, so the summary moves to stderr to keep the data intact.
    fmt::print(toStdout ? stderr : stdout, "{} from {} written to {}\n", counted(blocks.size(), "block"),
               counted(perBlob.asArray().size(), "blob"), outputName(out));
  }
  return kExitOk;
}

// Compares a rebuilt block with the block that went in; returns the mismatches.
std::vector<std::string> compareBlock(const ethereum::Block& want, const ethereum::Block& got) {
  std::vector<std::string> bad;
  // A rebuilt block carries the original block's hash in its parent-hash field, so that field is
  // compared with the hash of the input and not with the input's own parent hash.
  if (got.Head.ParentHash != want.Hash()) bad.push_back("stored hash (parent-hash field) differs");
  if (got.Head.Time != want.Head.Time) bad.push_back("timestamp differs");
  // Transactions are compared by index, so with different counts the pairs would mean nothing and
  // the loop below could run past the shorter list.
  if (got.Transactions.size() != want.Transactions.size()) {
    bad.push_back(
        fmt::format("{} instead of {}", counted(got.Transactions.size(), "transaction"), want.Transactions.size()));
    return bad;
  }
  for (size_t t = 0; t < got.Transactions.size(); ++t) {
    const auto& g = got.Transactions[t];
    const auto& w = want.Transactions[t];
    const bool fields = g.Type() == w.Type() && g.Nonce() == w.Nonce() && g.Gas() == w.Gas() && g.To() == w.To() &&
                        g.Value() == w.Value() && g.Data() == w.Data();
    // Typed kinds: the signing payload covers chain id, fees, access and authorization lists.
    bool payload = w.Type() == 0;
    if (!payload) {
      auto gp = ethereum::EncodeTxForSigning(g);
      auto wp = ethereum::EncodeTxForSigning(w);
      // A payload that fails to encode on either side counts as a difference, so an encoding error
      // cannot pass as a match.
      payload = gp && wp && *gp == *wp;
    }
    if (!fields || !payload) bad.push_back(fmt::format("transaction #{}: fields differ", t));
    // The expected sender comes from the original transaction, while the rebuilt one carries it in
    // R. The signatures themselves are not compared. If either lookup fails, that counts as a
    // mismatch too.
    auto from = ethereum::GetFrom(w);
    const auto inR = blob::rebuild::SenderFromR(g);
    if (!from || !inR || *inR != *from) {
      bad.push_back(fmt::format("transaction #{}: sender not in R", t));
    }
  }
  return bad;
}

// Runs the same fill as compress, but the callback decompresses and compares each blob in place of
// writing it. Blobs that cannot be read back are returned as errors, while differing fields are
// printed and counted.
int runRoundtrip(const Args& args) {
  Options opt({"--dict", "--limit", "--batch-every", "--blobs-per-unit"},
              {"--skip-oversized", "--drop-blob-txs", "--pad", "--json"});
  if (auto e = opt.parse(args); !e.empty()) return usageError("roundtrip", e);
  FillOptions o;
  if (auto e = fillOptions("roundtrip", opt, o); !e.empty()) return usageError("roundtrip", e);
  // The check below decodes the input block from blob.blocks[k].rlp, so the fill has to keep those
  // bytes.
  o.keepRlp = true;
  // Loaded before the fill begins, so an unreadable dictionary fails at once and every blob is
  // checked against the same store.
  auto store = loadStoreFile(o.dict);
  if (!store) return dataError("roundtrip", store.error().text());
  size_t nbBlocks = 0, nbTxs = 0, failures = 0;
  blob::Workspace ws;
  // Each blob is read back as soon as it is closed.
  auto check = [&](const FilledBlob& blob) -> common::Error {
    auto rlp = blob::DecompressBlob(blob.bytes, *store, ws);
    if (!rlp) return common::errorf("blob {}: {}", blob.index, rlp.error().text());
    auto items = listItems(*rlp);
    // The counts must agree before the loop pairs rebuilt block k with input block k.
    if (!items || items->size() != blob.blocks.size()) {
      return common::errorf("blob {}: wrong number of blocks back", blob.index);
    }
    for (size_t k = 0; k < items->size(); ++k) {
      const auto& in = blob.blocks[k];
      auto want = ethereum::DecodeBlockRlp(in.rlp);
      auto got = ethereum::DecodeBlockRlp((*items)[k]);
      if (!want || !got) return common::errorf("{}: rebuilt block does not decode", in.source);
      for (const auto& m : compareBlock(*want, *got)) {
        fmt::print(stderr, "{}: {}\n", in.source, m);
        // A mismatch is counted, not returned, so one run lists them all. The count is per
        // message, not per transaction: a transaction with a wrong nonce and a wrong sender adds
        // 2.
        ++failures;
      }
      ++nbBlocks;
      nbTxs += want->Transactions.size();
    }
    return {};
  };
  watchInterrupts();
  BlockReader reader(opt.positional());
  auto r = fillBlobs(reader, o, check, "roundtrip");
  if (!r) return dataError("roundtrip", r.error().text());
  // Mismatches become the run's failure only now, and only if the fill has none of its own. This
  // is what makes fillEnd return an error code, and it has to happen before the JSON reads
  // r->failure.
  if (!r->failure && failures)
    r->failure = common::Error(failures == 1 ? "1 mismatch" : fmt::format("{} mismatches", failures));
  if (opt.has("--json")) {
    Json doc = summaryJson(*r, o.limit);
    // An interrupted run is not "ok" even with no mismatches, because part of the input was never
    // checked. The block and transaction counts cover just what was compared.
    doc.set("roundtrip", Json::object()
                             .set("ok", !r->failure && !r->interrupted)
                             .set("blocks", nbBlocks)
                             .set("transactions", nbTxs)
                             .set("mismatches", failures));
    if (r->failure) doc.set("error", r->failure.text());
    printJson(doc);
  } else {
    printSummary(*r, o.limit);
    // The success line needs a finished run; after an interrupt the closing message comes from
    // fillEnd instead.
    if (!r->failure && !r->interrupted && !quiet()) {
      fmt::print("roundtrip ok: {} and {} came back with every field and sender in R\n", counted(nbBlocks, "block"),
                 counted(nbTxs, "transaction"));
    }
  }
  return fillEnd("roundtrip", *r, "checked");
}

// Shared by compress and roundtrip, whose fill options are both read by fillOptions. A change to
// an option there belongs in this text too, while options of a single command go in that command's
// own help.
constexpr const char* kFillHelp =
    "  --dict FILE         dictionary file (default: share/blobcodec/dict.bin of the\n"
    "                      installation, samples/dict.bin for a build tree's blobtool)\n"
    "  --limit N           largest packed blob in bytes (131072 is one EIP-4844 blob;\n"
    "                      a larger limit draws a warning)\n"
    "  --batch-every K     close a batch every K blocks\n"
    "  --skip-oversized    skip (and report) a block that fits no blob instead of stopping\n"
    "  --drop-blob-txs     drop type-3 transactions, which the compressor cannot carry\n"
    "  --pad               pad every blob with zero words to exactly 131072 bytes, a\n"
    "                      valid EIP-4844 blob (the expander reads it the same)\n"
    "  --blobs-per-unit K  fill each blob to K x 131072 bytes (K = 1 to 6, the blobs\n"
    "                      of one transaction; the default --limit) and write it as\n"
    "                      K files of exactly 131072 bytes, blob-NNN-0.bin ...,\n"
    "                      each a valid EIP-4844 blob, listed as one unit\n"

    "  --json              print one JSON document instead of the text summary\n"
    "  -q, --quiet         errors only: no summary, progress line or warnings\n"
    "  -v, --verbose       one line per block on stderr\n";

// Built at namespace scope, so the command is registered during static initialisation and no list
// elsewhere in this file names it. The leading std::string is needed because two character
// pointers cannot be joined with +. kFillHelp is constexpr, so it is ready by then.
const Registrar regCompress(
    {"compress", "fill blobs from RLP blocks",
     std::string("usage: blobtool compress [--dict FILE] --limit N [options] -o DIR BLOCKS...\n\n"
                 "BLOCKS are block files or files of RLP blocks back to back; - reads them\n"
                 "from stdin. A block the current blob refuses starts the next one. Each blob\n"
                 "is written to DIR/blob-NNN.bin the moment it is closed (to a temporary name,\n"
                 "then renamed), and DIR/manifest.json lists the blobs written so far: file,\n"
                 "size, SHA-256, fullness, dictionary checksum and blocks (number, hash,\n"
                 "transactions, RLP size, batch, and the packed and content bytes its Write\n"
                 "added, which sum to the blob's; -v prints them). An interrupted run (Ctrl-C)\n"
                 "keeps the whole blobs, a manifest that lists exactly them, and exits with\n"
                 "130.\n\n"
                 "DIR must not hold blobs or a manifest already, unless -f/--force is given:\n"
                 "then its blob-*.bin files and manifest.json are removed first.\n\n") +
         kFillHelp +
         "  -f, --force         replace the blobs and manifest of an earlier run in DIR\n"
         "\nexample:\n"
         "  $ blobtool compress --dict samples/dict.bin --limit 131072 --drop-blob-txs -f -o out samples/blocks/*.rlp\n"
         "  $ cat samples/blocks/*.rlp | blobtool compress --dict samples/dict.bin --limit 65536 --drop-blob-txs "
         "--pad -f -o out -\n",
     runCompress});

// Does not use kFillHelp, because decompress takes none of the fill options, and its
// --blobs-per-unit groups input files instead of sizing output.
const Registrar regDecompress(
    {"decompress", "read blobs back into RLP blocks",
     "usage: blobtool decompress [--dict FILE[:FILE...]] BLOB... -o OUT [--format F | --split]\n\n"
     "Writes one RLP list holding every block of the blobs, in order (each block an\n"
     "RLP byte string with the standard block encoding; the expander's output),\n"
     "with --format concat the blocks back to back, or with --split one file per\n"
     "block, OUT/block-NNNN.rlp. Every command that reads blocks reads each form. Reads v1 and legacy v0 blobs, padded "
     "or not.\n"
     "A BLOB that is a folder stands for the blobs its manifest.json lists, in\n"
     "order, each checked against its SHA-256 first (a unit's blobs joined); -\n"
     "reads one blob from stdin. With --blobs-per-unit K every K BLOB files in a\n"
     "row are the blobs of one unit, in order.\n"
     "A blob file holds the raw blob, its hex (0x...), or a beacon API blob\n"
     "sidecar document ({\"data\": [{\"blob\": \"0x...\"}]}), every blob of it read.\n"
     "-o - writes the list to stdout. A blob whose dictionary is not among those\n"
     "given fails with the checksum it needs.\n\n"
     "  --dict FILE[:FILE]  the dictionaries blobs may need, found by checksum\n"
     "                      (default: the default dictionary, as for compress)\n"
     "  --format F          list (the default: one RLP list of the blocks) or concat\n"
     "                      (the blocks back to back)\n"
     "  --split             one file per block in the folder OUT\n"
     "  --blobs-per-unit K  every K BLOB files in a row are one unit of K blobs\n"
     "  --json              print one JSON document instead of the text summary\n"
     "  -f, --force         overwrite OUT (or the block files of --split)\n"
     "  -q, --quiet         errors only\n"
     "  -v, --verbose       one line per blob on stderr\n\n"
     "example:\n"
     "  $ blobtool compress --dict samples/dict.bin --limit 65536 --drop-blob-txs -f -o out samples/blocks/*.rlp\n"
     "  $ blobtool decompress --dict samples/dict.bin out -f -o blocks.rlp\n"
     "  $ blobtool decompress --dict samples/dict.bin out/blob-000.bin -o - | wc -c\n",
     runDecompress});

// The options match those of compress except for -o and --force, which have no use here as no blob
// is written out.
const Registrar regRoundtrip({"roundtrip", "fill blobs, read them back and check every block",
                              std::string("usage: blobtool roundtrip [--dict FILE] --limit N [options] BLOCKS...\n\n"
                                          "Fills blobs as compress does, decompresses each one as soon as it is\n"
                                          "closed, and checks that every block comes back with its stored hash,\n"
                                          "timestamp and every transaction field, and each transaction's sender\n"
                                          "in R. Nothing is written to disk.\n\n") +
                                  kFillHelp +
                                  "\nexample:\n  $ blobtool roundtrip --dict samples/dict.bin --limit 131072 "
                                  "--drop-blob-txs samples/blocks/*.rlp\n",
                              runRoundtrip});

}  // namespace
}  // namespace blobtool
