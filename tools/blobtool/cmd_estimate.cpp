// SPDX-License-Identifier: Apache-2.0
// blobtool estimate: the compressor's size estimates for blocks, as a host
// plans with them.
//
// Per block: the worst-case packed size (the block's payload compressed on its
// own against the dictionary, then packed into 254-bit words; "expanding" when
// storing it raw would be shorter), and the raw-data estimate of its RLP bytes.
// Per transaction: the worst-case compressed size of its entry (sender and
// signing payload). Worst case means no back reference into other blocks of a
// blob is counted. The figures are those of the library's estimate functions.
#include <fmt/format.h>

#include "blob/v1/blob_maker.hpp"
#include "blob_fill.hpp"
#include "blocks_input.hpp"
#include "command.hpp"
#include "default_dict.hpp"
#include "ethereum/codec.hpp"
#include "ethereum/rlp.hpp"
#include "json.hpp"
#include "options.hpp"

namespace blobtool {
namespace {

constexpr const char* kName = "estimate";

// What a blob holding only the block adds to its worst-case packed size: the
// blob header (39 bytes for one batch) and the end mark, packed with the
// stream. One or two 32-byte words, so the blob is 32 or 64 bytes larger.
constexpr int64_t kAloneBlobExtra = 64;

// The RLP encodings of a block's transactions, as they stand in the block.
common::Result<std::vector<common::ByteView>> rawTransactions(common::ByteView block) {
  ethereum::RlpReader top(block);
  ethereum::RlpReader fields(common::ByteView{});
  if (auto e = top.list(fields)) return e;
  ethereum::RlpValue v;
  if (auto e = fields.next(v)) return e;  // header
  if (auto e = fields.next(v)) return e;  // transactions
  if (v.kind != ethereum::RlpKind::List) return common::Error("the transactions of the block are not a list");
  std::vector<common::ByteView> out;
  size_t off = 0;
  while (off < v.content.size()) {
    auto tx = ethereum::ReadRlpValue(v.content.subspan(off), true);
    if (!tx) return tx.error();
    out.push_back(v.content.subspan(off, tx->size));
    off += tx->size;
  }
  return out;
}

int runEstimate(const Args& args) {
  Options opt({"--dict"}, {"--json", "--drop-blob-txs"});
  if (auto e = opt.parse(args); !e.empty()) return usageError(kName, e);
  const std::string dict = dictOption(opt);
  if (dict.empty())
    return usageError(kName, "--dict FILE is required (there is no default dictionary beside blobtool)");
  if (opt.positional().empty()) return usageError(kName, "needs at least one block file (or - for stdin)");
  auto maker = blob::v1::BlobMaker::NewBlobMaker(kEip4844BlobSize, dict);
  if (!maker) return dataError(kName, maker.error().text());
  const auto& bm = **maker;
  const bool json = opt.has("--json");
  Json out = Json::array();
  size_t failures = 0;
  BlockReader reader(opt.positional());
  for (;;) {
    auto next = reader.next();
    if (!next) return dataError(kName, next.error().text());
    if (!*next) break;
    InputBlock& in = **next;
    if (opt.has("--drop-blob-txs")) {
      size_t dropped = 0;
      auto rlp = dropBlobTransactions(in.rlp, dropped);
      if (!rlp) return dataError(kName, fmt::format("{}: {}", in.source, rlp.error().text()));
      in.rlp = std::move(rlp).value();
    }
    Json b = Json::object().set("source", in.source).set("rlpSize", in.rlp.size());
    auto block = ethereum::DecodeBlockRlp(in.rlp);
    if (block) b.set("number", decimalJson(block->Head.Number.toDecimal()));
    auto worst = bm.WorstCompressedBlockSize(in.rlp);
    if (worst) {
      b.set("worstPackedSize", worst->size)
          .set("aloneBlobSizeAtMost", worst->size + kAloneBlobExtra)
          .set("expanding", worst->expandingBlock);
    } else {
      b.set("worstPackedError", worst.error().text());
      ++failures;
    }
    auto raw = bm.RawCompressedSize(in.rlp);
    if (raw) {
      b.set("rawPackedSize", *raw);
    } else {
      b.set("rawPackedError", raw.error().text());
      ++failures;
    }
    Json txs = Json::array();
    auto rawTxs = rawTransactions(in.rlp);
    if (!rawTxs) return dataError(kName, fmt::format("{}: {}", in.source, rawTxs.error().text()));
    for (const auto& tx : *rawTxs) {
      auto size = bm.WorstCompressedTxSize(tx);
      if (size) {
        txs.push(Json::object().set("worstSize", *size));
      } else {
        txs.push(Json::object().set("error", size.error().text()));
        ++failures;
      }
    }
    b.set("transactions", std::move(txs));
    if (!json && !quiet()) {
      fmt::print("{}: block {}, {} bytes of RLP\n", in.source, block ? block->Head.Number.toDecimal() : "?",
                 in.rlp.size());
      if (worst) {
        fmt::print("  worst-case packed size: {} bytes{}; a blob of this block alone: at most {} bytes\n", worst->size,
                   worst->expandingBlock ? " (expanding: stored raw)" : "", worst->size + kAloneBlobExtra);
      } else {
        fmt::print("  worst-case packed size: {}\n", worst.error().text());
      }
      if (raw) {
        fmt::print("  raw-data estimate: {} bytes\n", *raw);
      } else {
        fmt::print("  raw-data estimate: {}\n", raw.error().text());
      }
      size_t i = 0;
      for (const auto& t : b.find("transactions")->asArray()) {
        if (const Json* e = t.find("error")) {
          fmt::print("  tx {:4}: {}\n", i++, e->asString());
        } else {
          fmt::print("  tx {:4}: worst case {} bytes\n", i++, t.find("worstSize")->asInt());
        }
      }
    }
    out.push(std::move(b));
  }
  if (json) fmt::print("{}\n", Json::object().set("blocks", std::move(out)).set("failures", failures).dump());
  if (failures) return dataError(kName, fmt::format("{} failed (see the output)", counted(failures, "estimate")));
  return kExitOk;
}

const Registrar reg({kName, "worst-case compressed sizes of blocks and their transactions",
                     "usage: blobtool estimate [--dict FILE] [--drop-blob-txs] [--json] BLOCKS...\n\n"
                     "For every block (files of RLP blocks, - for stdin) prints the worst-case\n"
                     "packed size of its payload, the raw-data estimate of its RLP bytes, and the\n"
                     "worst-case compressed size of each transaction, as the compressor library\n"
                     "computes them: each input compressed alone against the dictionary, so back\n"
                     "references into other blocks of a blob are not counted. The packed size\n"
                     "covers the block's compressed payload only: a blob holding the block\n"
                     "alone adds its header and end mark, 32 or 64 bytes (--json gives both:\n"
                     "worstPackedSize and aloneBlobSizeAtMost). An estimate that\n"
                     "fails (a blob transaction, say) shows its error and makes the exit code 1.\n\n"
                     "  --drop-blob-txs     drop type-3 transactions first, as compress does\n"
                     "  --json              print one JSON document instead of the text\n\n"
                     "example:\n"
                     "  $ blobtool estimate --dict samples/dict.bin samples/blocks/14764013.rlp\n",
                     runEstimate});

}  // namespace
}  // namespace blobtool
