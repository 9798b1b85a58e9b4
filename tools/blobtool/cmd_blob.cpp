// blobtool compress / decompress / roundtrip: the main job.
//
//   compress    blocks -> blob-NNN.bin files, through the blob maker
//   decompress  blobs -> the RLP list of rebuilt blocks, through the dispatcher
//   roundtrip   both, then checks every block and transaction field and that
//               each transaction's sender comes back in R
#include <unistd.h>

#include <filesystem>

#include <fmt/format.h>

#include "blob/dispatch.hpp"
#include "blob/rebuild/decoded_block.hpp"
#include "blob_fill.hpp"
#include "command.hpp"
#include "common/file.hpp"
#include "common/hex.hpp"
#include "ethereum/codec.hpp"
#include "ethereum/rlp.hpp"
#include "ethereum/signature.hpp"
#include "ethereum/tx_encoding.hpp"
#include "options.hpp"

namespace blobtool {
namespace {

std::vector<std::string> splitColons(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t c = s.find(':', start);
    out.push_back(s.substr(start, c == std::string::npos ? std::string::npos : c - start));
    if (c == std::string::npos) return out;
    start = c + 1;
  }
}

// Shared options of compress and roundtrip.
std::string fillOptions(const char* cmd, const Options& opt, FillOptions& o) {
  std::string err;
  o.dict = opt.get("--dict");
  if (o.dict.empty()) return "--dict FILE is required";
  auto limit = opt.number("--limit", 0, 32, err);
  if (!limit) return err;
  if (*limit == 0) return "--limit N is required";
  o.limit = *limit;
  auto every = opt.number("--batch-every", 0, 0, err);
  if (!every) return err;
  o.batchEvery = *every;
  o.skipOversized = opt.has("--skip-oversized");
  o.dropBlobTxs = opt.has("--drop-blob-txs");
  o.progress = isatty(STDERR_FILENO) && !opt.has("--quiet");
  if (opt.positional().empty()) return fmt::format("{} needs at least one block file", cmd);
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
    if (auto e = r.bytes(item)) return e;
    out.push_back(std::move(item));
  }
  return out;
}

int runCompress(const Args& args) {
  Options opt({"--dict", "--limit", "--batch-every", "-o"}, {"--skip-oversized", "--drop-blob-txs", "--quiet"});
  if (auto e = opt.parse(args); !e.empty()) return usageError("compress", e);
  FillOptions o;
  if (auto e = fillOptions("compress", opt, o); !e.empty()) return usageError("compress", e);
  const std::string dir = opt.get("-o");
  if (dir.empty()) return usageError("compress", "-o DIR is required");
  auto blocks = readBlocks(opt.positional());
  if (!blocks) return dataError("compress", blocks.error().text());
  auto r = fillBlobs(*blocks, o);
  if (!r) return dataError("compress", r.error().text());
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return dataError("compress", fmt::format("cannot create {}: {}", dir, ec.message()));
  for (size_t i = 0; i < r->blobs.size(); ++i) {
    const std::string path = fmt::format("{}/blob-{:03}.bin", dir, i);
    if (auto e = common::writeFile(path, r->blobs[i].bytes)) return dataError("compress", e.text());
  }
  printSummary(*r, *blocks, o.limit);
  return kExitOk;
}

int runDecompress(const Args& args) {
  Options opt({"--dict", "-o"}, {"--split"});
  if (auto e = opt.parse(args); !e.empty()) return usageError("decompress", e);
  const std::string out = opt.get("-o");
  if (opt.get("--dict").empty() || out.empty() || opt.positional().empty()) {
    return usageError("decompress", "need --dict FILE[:FILE...], -o OUT and at least one blob");
  }
  auto store = loadStore(splitColons(opt.get("--dict")));
  if (!store) return dataError("decompress", store.error().text());
  std::vector<common::Bytes> blocks;
  blob::Workspace ws;  // one set of buffers for every blob
  for (const auto& path : opt.positional()) {
    auto blob = common::readFile(path);
    if (!blob) return dataError("decompress", blob.error().text());
    auto rlp = blob::DecompressBlob(*blob, *store, ws);
    if (!rlp) return dataError("decompress", fmt::format("{}: {}", path, rlp.error().text()));
    auto items = listItems(*rlp);
    if (!items) return dataError("decompress", fmt::format("{}: {}", path, items.error().text()));
    for (auto& b : *items) blocks.push_back(std::move(b));
  }
  if (opt.has("--split")) {
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) return dataError("decompress", fmt::format("cannot create {}: {}", out, ec.message()));
    for (size_t i = 0; i < blocks.size(); ++i) {
      if (auto e = common::writeFile(fmt::format("{}/block-{:04}.rlp", out, i), blocks[i])) {
        return dataError("decompress", e.text());
      }
    }
  } else {
    common::Bytes list;
    ethereum::RlpWriter w(list);
    const size_t mark = w.beginList();
    for (const auto& b : blocks) w.bytes(b);
    w.endList(mark);
    if (auto e = common::writeFile(out, list)) return dataError("decompress", e.text());
  }
  fmt::print("{} blocks from {} blobs written to {}\n", blocks.size(), opt.positional().size(), out);
  return kExitOk;
}

// Compares a rebuilt block with the block that went in; returns the mismatches.
std::vector<std::string> compareBlock(const ethereum::Block& want, const ethereum::Block& got) {
  std::vector<std::string> bad;
  if (got.Head.ParentHash != want.Hash()) bad.push_back("stored hash (parent-hash field) differs");
  if (got.Head.Time != want.Head.Time) bad.push_back("timestamp differs");
  if (got.Transactions.size() != want.Transactions.size()) {
    bad.push_back(fmt::format("{} transactions instead of {}", got.Transactions.size(), want.Transactions.size()));
    return bad;
  }
  for (size_t t = 0; t < got.Transactions.size(); ++t) {
    const auto& g = got.Transactions[t];
    const auto& w = want.Transactions[t];
    const bool fields = g.Type() == w.Type() && g.Nonce() == w.Nonce() && g.Gas() == w.Gas() && g.To() == w.To() &&
                        g.Value() == w.Value() && g.Data() == w.Data();
    // Typed kinds: the signing payload covers chain id, fees, access and authorization lists.
    const bool payload = w.Type() == 0 || ethereum::EncodeTxForSigning(g).value() == ethereum::EncodeTxForSigning(w).value();
    if (!fields || !payload) bad.push_back(fmt::format("transaction #{}: fields differ", t));
    auto from = ethereum::GetFrom(w);
    const auto inR = blob::rebuild::SenderFromR(g);
    if (!from || !inR || *inR != *from) {
      bad.push_back(fmt::format("transaction #{}: sender not in R", t));
    }
  }
  return bad;
}

int runRoundtrip(const Args& args) {
  Options opt({"--dict", "--limit", "--batch-every"}, {"--skip-oversized", "--drop-blob-txs", "--quiet"});
  if (auto e = opt.parse(args); !e.empty()) return usageError("roundtrip", e);
  FillOptions o;
  if (auto e = fillOptions("roundtrip", opt, o); !e.empty()) return usageError("roundtrip", e);
  auto blocks = readBlocks(opt.positional());
  if (!blocks) return dataError("roundtrip", blocks.error().text());
  auto r = fillBlobs(*blocks, o);
  if (!r) return dataError("roundtrip", r.error().text());
  printSummary(*r, *blocks, o.limit);
  auto store = loadStore({o.dict});
  if (!store) return dataError("roundtrip", store.error().text());
  size_t nbBlocks = 0, nbTxs = 0, failures = 0;
  blob::Workspace ws;
  for (size_t i = 0; i < r->blobs.size(); ++i) {
    const auto& blob = r->blobs[i];
    auto rlp = blob::DecompressBlob(blob.bytes, *store, ws);
    if (!rlp) return dataError("roundtrip", fmt::format("blob {}: {}", i, rlp.error().text()));
    auto items = listItems(*rlp);
    if (!items || items->size() != blob.blocks.size()) {
      return dataError("roundtrip", fmt::format("blob {}: wrong number of blocks back", i));
    }
    for (size_t k = 0; k < items->size(); ++k) {
      const auto& in = (*blocks)[blob.blocks[k]];
      auto want = ethereum::DecodeBlockRlp(in.rlp);
      auto got = ethereum::DecodeBlockRlp((*items)[k]);
      if (!want || !got) return dataError("roundtrip", fmt::format("{}: rebuilt block does not decode", in.source));
      for (const auto& m : compareBlock(*want, *got)) {
        fmt::print(stderr, "{}: {}\n", in.source, m);
        ++failures;
      }
      ++nbBlocks;
      nbTxs += want->Transactions.size();
    }
  }
  if (failures) return dataError("roundtrip", fmt::format("{} mismatches", failures));
  fmt::print("roundtrip ok: {} blocks and {} transactions came back with every field and sender in R\n", nbBlocks,
             nbTxs);
  return kExitOk;
}

constexpr const char* kFillHelp =
    "  --dict FILE         dictionary file\n"
    "  --limit N           largest packed blob in bytes (131072 is one EIP-4844 blob)\n"
    "  --batch-every K     close a batch every K blocks\n"
    "  --skip-oversized    skip (and report) a block that fits no blob instead of stopping\n"
    "  --drop-blob-txs     drop type-3 transactions, which the compressor cannot carry\n"
    "  --quiet             no progress line on stderr\n";

const Registrar regCompress({"compress", "fill blobs from RLP blocks",
                             std::string("usage: blobtool compress --dict FILE --limit N [options] -o DIR BLOCKS...\n\n"
                                         "BLOCKS are block files or files of RLP blocks back to back. A block the\n"
                                         "current blob refuses starts the next one; blobs go to DIR/blob-NNN.bin.\n\n") +
                                 kFillHelp +
                                 "\nexample:\n  blobtool compress --dict samples/dict.bin --limit 131072 -o out "
                                 "samples/blocks/*.rlp\n",
                             runCompress});

const Registrar regDecompress({"decompress", "read blobs back into RLP blocks",
                               "usage: blobtool decompress --dict FILE[:FILE...] BLOB... -o OUT [--split]\n\n"
                               "Writes one RLP list holding every block of the blobs, in order (each block an\n"
                               "RLP byte string with the standard block encoding), or with --split one file\n"
                               "per block, OUT/block-NNNN.rlp. Reads v1 and legacy v0 blobs.\n\n"
                               "example:\n  blobtool decompress --dict samples/dict.bin out/blob-000.bin -o blocks.rlp\n",
                               runDecompress});

const Registrar regRoundtrip({"roundtrip", "fill blobs, read them back and check every block",
                              std::string("usage: blobtool roundtrip --dict FILE --limit N [options] BLOCKS...\n\n"
                                          "Fills blobs as compress does, decompresses them, and checks that every\n"
                                          "block comes back with its stored hash, timestamp and every transaction\n"
                                          "field, and each transaction's sender in R.\n\n") +
                                  kFillHelp +
                                  "\nexample:\n  blobtool roundtrip --dict samples/dict.bin --limit 131072 "
                                  "--drop-blob-txs samples/blocks/*.rlp\n",
                              runRoundtrip});

}  // namespace
}  // namespace blobtool
