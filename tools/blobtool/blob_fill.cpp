// SPDX-License-Identifier: Apache-2.0
#include "blob_fill.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "blob/v1/blob_maker.hpp"
#include "command.hpp"
#include "common/file.hpp"
#include "common/hex.hpp"
#include "dictionary/load.hpp"
#include "ethereum/codec.hpp"
#include "ethereum/types.hpp"
#include "json.hpp"
#include "output.hpp"
#include "packing/unit.hpp"
#include "progress.hpp"

namespace blobtool {

namespace {

// Index of the first blob (type 3) transaction of a block, or -1.
long firstBlobTx(const ethereum::Block& block) {
  for (size_t i = 0; i < block.Transactions.size(); ++i) {
    if (block.Transactions[i].Type() == ethereum::kBlobTxType) return static_cast<long>(i);
  }
  return -1;
}

double fullness(int64_t packed, int64_t limit) {
  return limit > 0 ? static_cast<double>(packed) / static_cast<double>(limit) : 0.0;
}

// One fill run: the blob being filled, its maker, and the result so far.
// run() takes each block through three steps, each of which may end the run
// with an error: prepare (decode it, drop or refuse blob transactions),
// place (write it into the current blob, closing that blob first when it
// refuses the block), record (note where it went).
class Filler {
 public:
  Filler(BlockReader& reader, const FillOptions& o, const BlobSink& sink, const char* label,
         std::unique_ptr<blob::v1::BlobMaker> maker)
      : reader_(reader), o_(o), sink_(sink), maker_(std::move(maker)), progress_(label, reader.knownTotalBytes()) {}

  // Reads and places blocks until the input ends or a step fails; then
  // hands the blob being filled to the sink, which is whole either way.
  FillResult run() {
    r_.failure = placeAll();
    r_.interrupted = interrupted();
    if (!sinkFailed_) {
      if (auto e = closeBlob(); e && !r_.failure) r_.failure = e;
    }
    progress_.clear();
    return std::move(r_);
  }

 private:
  enum class Placed { InBlob, Skipped };

  common::Error placeAll() {
    for (;;) {
      auto next = reader_.next();
      if (!next) return next.error();
      if (!*next) return {};
      InputBlock& b = **next;
      ++r_.blocksIn;
      auto block = prepare(b);
      if (!block) return block.error();
      auto placed = place(b, *block);
      if (!placed) return placed.error();
      if (*placed == Placed::InBlob) record(b, *block);
      progress_.update(r_.blocksIn, reader_.bytesRead(), r_.blobs.size());
    }
  }

  // The decoded block; its RLP without blob transactions under dropBlobTxs,
  // else a block holding one is refused with the way out.
  common::Result<ethereum::Block> prepare(InputBlock& b) {
    auto block = ethereum::DecodeBlockRlp(b.rlp);
    if (!block) return common::Error::wrap(b.source + ": when decoding input RLP block: ", block.error());
    if (o_.dropBlobTxs) {
      size_t dropped = 0;
      auto rlp = dropBlobTransactions(b.rlp, dropped);
      if (!rlp) return common::Error::wrap(b.source + ": ", rlp.error());
      b.rlp = std::move(rlp).value();
      r_.droppedBlobTxs += dropped;
    } else if (const long t = firstBlobTx(*block); t >= 0) {
      std::string msg = fmt::format(
          "{}: block {} holds a blob (type 3) transaction (#{}), which a blob cannot carry; use --drop-blob-txs "
          "to drop such transactions",
          b.source, block->Head.Number.toDecimal(), t);
      if (verbose()) {
        auto full = maker_->Write(b.rlp, true);
        if (!full) msg += "\n" + full.error().text();
      }
      return common::Error(msg);
    }
    return block;
  }

  // Writes the block into the current blob. A block the blob refuses closes
  // it and goes into the next one, unless it fits no blob at all: then it is
  // skipped (skipOversized) or stops the run, and the current blob stays open.
  common::Result<Placed> place(const InputBlock& b, const ethereum::Block& block) {
    if (o_.batchEvery > 0 && inBatch_ == o_.batchEvery) {
      maker_->StartNewBatch();
      inBatch_ = 0;
      ++batch_;
    }
    auto ok = maker_->Write(b.rlp, false);
    if (!ok) return common::Error::wrap(b.source + ": ", ok.error());
    if (*ok) return Placed::InBlob;
    auto fits = fitsEmptyBlob(b.rlp);
    if (!fits) return common::Error::wrap(b.source + ": ", fits.error());
    if (!*fits) {
      if (!o_.skipOversized) {
        return common::errorf("{}: the block does not fit even an empty blob of {} bytes (use --skip-oversized)",
                              b.source, o_.limit);
      }
      r_.skipped.push_back(b.source);
      if (verbose()) {
        progress_.clear();
        fmt::print(stderr, "{}: block {} fits no blob, skipped\n", b.source, block.Head.Number.toDecimal());
      }
      return Placed::Skipped;
    }
    if (auto e = closeBlob()) return e;
    ok = maker_->Write(b.rlp, false);
    if (!ok) return common::Error::wrap(b.source + ": ", ok.error());
    if (!*ok) return common::errorf("{}: an empty blob refused a block that fits one", b.source);
    return Placed::InBlob;
  }

  // Whether the block fits an empty blob, asked of a second maker that never
  // keeps a block (made on the first refusal). The maker warned about this
  // block already: the probe has no warning sink, so its answer is silent.
  common::Result<bool> fitsEmptyBlob(common::ByteView rlp) {
    if (!probe_) {
      auto p = blob::v1::BlobMaker::NewBlobMaker(o_.limit, o_.dict);
      if (!p) return p.error();
      probe_ = std::move(p).value();
    }
    return probe_->Write(rlp, true);
  }

  // Notes a block that went into the current blob.
  void record(InputBlock& b, const ethereum::Block& block) {
    BlockInfo info;
    info.source = b.source;
    info.number = block.Head.Number.toDecimal();
    info.hash = "0x" + common::toHex(block.Hash());
    info.transactions = block.Transactions.size();
    if (o_.dropBlobTxs) {
      // What went into the blob, without the dropped transactions.
      info.transactions = static_cast<size_t>(
          std::count_if(block.Transactions.begin(), block.Transactions.end(),
                        [](const ethereum::Transaction& tx) { return tx.Type() != ethereum::kBlobTxType; }));
    }
    info.rlpSize = b.rlp.size();
    info.batch = batch_;
    info.packedBytes = maker_->Len() - packedSoFar_;
    info.contentBytes = maker_->ContentLen() - contentSoFar_;
    packedSoFar_ = maker_->Len();
    contentSoFar_ = maker_->ContentLen();
    if (verbose()) {
      progress_.clear();
      fmt::print(stderr, "{}: block {} {}, {} txs, {} bytes -> blob {} batch {}, +{} packed, +{} content\n",
                 info.source, info.number, info.hash, info.transactions, info.rlpSize, r_.blobs.size(), batch_,
                 info.packedBytes, info.contentBytes);
    }
    r_.inputBytes += static_cast<int64_t>(b.rlp.size());
    if (o_.keepRlp) info.rlp = std::move(b.rlp);
    cur_.blocks.push_back(std::move(info));
    ++inBatch_;
  }

  // Hands the current blob, if it holds a block, to the sink and starts the
  // next one. After a sink error nothing more is handed out.
  common::Error closeBlob() {
    if (maker_->Len() == 0) return {};
    auto bytes = maker_->Bytes();
    if (!bytes) return bytes.error();
    cur_.bytes.assign(bytes->begin(), bytes->end());
    cur_.packedSize = maker_->Len();
    if (o_.blobsPerUnit > 0) {
      auto unit = packing::SplitUnit(cur_.bytes, o_.blobsPerUnit);
      if (!unit) return unit.error();
      cur_.bytes = std::move(unit).value();
      cur_.unitBlobs = o_.blobsPerUnit;
    } else if (o_.pad && static_cast<int64_t>(cur_.bytes.size()) < kEip4844BlobSize) {
      cur_.bytes.resize(kEip4844BlobSize, 0);
    }
    cur_.size = static_cast<int64_t>(cur_.bytes.size());
    cur_.payloadBytes = maker_->ContentLen();
    cur_.batches = batch_ + 1;
    cur_.index = r_.blobs.size();
    progress_.clear();
    if (auto e = sink_(cur_)) {
      sinkFailed_ = true;
      return e;
    }
    cur_.bytes = {};
    r_.blobs.push_back(std::move(cur_));
    cur_ = {};
    maker_->Reset();
    inBatch_ = 0;
    batch_ = 0;
    packedSoFar_ = 0;
    contentSoFar_ = 0;
    return {};
  }

  BlockReader& reader_;
  const FillOptions& o_;
  const BlobSink& sink_;
  std::unique_ptr<blob::v1::BlobMaker> maker_;
  std::unique_ptr<blob::v1::BlobMaker> probe_;
  Progress progress_;
  FillResult r_;
  FilledBlob cur_;            // the blob being filled
  int64_t inBatch_ = 0;       // blocks in its open batch
  size_t batch_ = 0;          // index of its open batch
  int64_t packedSoFar_ = 0;   // its packed length after the last block
  int64_t contentSoFar_ = 0;  // and its content
  bool sinkFailed_ = false;
};

}  // namespace

common::Result<FillResult> fillBlobs(BlockReader& reader, const FillOptions& o, const BlobSink& sink,
                                     const char* label) {
  const auto start = std::chrono::steady_clock::now();
  auto maker = blob::v1::BlobMaker::NewBlobMaker(o.limit, o.dict);
  if (!maker) return maker.error();
  // The maker's warning goes through spdlog (stderr; -q silences it).
  (*maker)->SetWarningSink([](std::string_view w) { spdlog::warn("{}", w); });
  FillResult r = Filler(reader, o, sink, label, std::move(maker).value()).run();
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

common::Result<dictionary::Store> loadStoreList(const std::string& list) {
  // File by file, so that a file that does not read is reported once (the
  // store's own list loader reports it for each form it files).
  dictionary::Store store = dictionary::NewStore();
  for (const auto& path : dictionary::SplitPathList(list)) {
    auto dict = dictionary::ReadDictionaryFile(path);
    if (!dict) return dict.error();
    if (auto e = dictionary::LoadBytes(store, *dict)) return common::Error::wrap(path + ": ", e);
  }
  return store;
}

common::Result<dictionary::Store> loadStoreFile(const std::string& path) {
  auto dict = common::readFile(path);
  if (!dict) return dict.error();
  dictionary::Store store = dictionary::NewStore();
  if (auto e = dictionary::LoadBytes(store, *dict)) return e;
  return store;
}

void printSummary(const FillResult& r, int64_t limit) {
  if (quiet()) return;
  int64_t blobBytes = 0;
  size_t kept = 0;
  for (const auto& b : r.blobs) {
    blobBytes += b.size;
    kept += b.blocks.size();
  }
  fmt::print("blocks: {} in, {} in blobs, {} skipped", r.blocksIn, kept, r.skipped.size());
  if (r.droppedBlobTxs) fmt::print(" ({} dropped)", counted(r.droppedBlobTxs, "blob transaction"));
  fmt::print("\nblobs: {}\ninput: {} bytes of RLP in blobs\nblob bytes: {}\n", r.blobs.size(), r.inputBytes, blobBytes);
  if (blobBytes > 0) {
    fmt::print("ratio: {:.3f} (input / blob bytes)\n",
               static_cast<double>(r.inputBytes) / static_cast<double>(blobBytes));
  }
  fmt::print("time: {:.2f} s\n", r.seconds);
  for (const auto& b : r.blobs) {
    // "1 block, " and "2 blocks," keep the columns after them aligned.
    fmt::print("  blob {:03}: {:4} {} {:7} bytes, {:5.1f}% full, content {} bytes{}\n", b.index, b.blocks.size(),
               b.blocks.size() == 1 ? "block, " : "blocks,", b.size, 100.0 * fullness(b.packedSize, limit),
               b.payloadBytes,
               b.unitBlobs > 0 ? fmt::format(", a unit of {} EIP-4844 blobs", b.unitBlobs) : std::string());
  }
  for (const auto& s : r.skipped) fmt::print("  skipped: {} (fits no blob)\n", s);
}

Json summaryJson(const FillResult& r, int64_t limit) {
  int64_t blobBytes = 0;
  size_t kept = 0;
  Json blobs = Json::array();
  for (const auto& b : r.blobs) {
    blobBytes += b.size;
    kept += b.blocks.size();
    Json perBlock = Json::array();
    for (const auto& k : b.blocks) {
      perBlock.push(Json::object()
                        .set("number", decimalJson(k.number))
                        .set("packedBytes", k.packedBytes)
                        .set("contentBytes", k.contentBytes));
    }
    blobs.push(Json::object()
                   .set("index", b.index)
                   .set("blocks", b.blocks.size())
                   .set("batches", b.batches)
                   .set("size", b.size)
                   .set("packedSize", b.packedSize)
                   .set("fullness", fullness(b.packedSize, limit))
                   .set("contentSize", b.payloadBytes)
                   .set("unitBlobs", b.unitBlobs)
                   .set("perBlock", std::move(perBlock)));
  }
  Json skipped = Json::array();
  for (const auto& s : r.skipped) skipped.push(s);
  return Json::object()
      .set("blocks", Json::object()
                         .set("in", r.blocksIn)
                         .set("out", kept)
                         .set("skipped", r.skipped.size())
                         .set("droppedBlobTransactions", r.droppedBlobTxs))
      .set("skipped", std::move(skipped))
      .set("limit", limit)
      .set("inputBytes", r.inputBytes)
      .set("blobBytes", blobBytes)
      .set("ratio", blobBytes > 0 ? Json(static_cast<double>(r.inputBytes) / static_cast<double>(blobBytes)) : Json())
      .set("seconds", r.seconds)
      .set("blobs", std::move(blobs));
}

}  // namespace blobtool
