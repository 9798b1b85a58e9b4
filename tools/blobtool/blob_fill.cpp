// SPDX-License-Identifier: Apache-2.0
#include "blob_fill.hpp"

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

}  // namespace

common::Result<FillResult> fillBlobs(BlockReader& reader, const FillOptions& o, const BlobSink& sink,
                                     const char* label) {
  const auto start = std::chrono::steady_clock::now();
  auto maker = blob::v1::BlobMaker::NewBlobMaker(o.limit, o.dict);
  if (!maker) return maker.error();
  auto& bm = **maker;
  // The maker's warning goes through spdlog (stderr; -q silences it).
  bm.SetWarningSink([](std::string_view w) { spdlog::warn("{}", w); });
  std::unique_ptr<blob::v1::BlobMaker> probe;  // made on the first refusal
  FillResult r;
  FilledBlob cur;
  int64_t inBatch = 0;
  size_t batch = 0;
  bool sinkFailed = false;
  Progress progress(label, reader.knownTotalBytes());

  auto flush = [&]() -> common::Error {
    if (bm.Len() == 0) return {};
    auto bytes = bm.Bytes();
    if (!bytes) return bytes.error();
    cur.bytes.assign(bytes->begin(), bytes->end());
    cur.packedSize = bm.Len();
    if (o.pad && static_cast<int64_t>(cur.bytes.size()) < kEip4844BlobSize) cur.bytes.resize(kEip4844BlobSize, 0);
    cur.size = static_cast<int64_t>(cur.bytes.size());
    cur.payloadBytes = bm.Compressor().Written();
    cur.batches = batch + 1;
    cur.index = r.blobs.size();
    progress.clear();
    if (auto e = sink(cur)) {
      sinkFailed = true;
      return e;
    }
    cur.bytes = {};
    r.blobs.push_back(std::move(cur));
    cur = {};
    bm.Reset();
    inBatch = 0;
    batch = 0;
    return {};
  };

  for (;;) {
    auto next = reader.next();
    if (!next) {
      r.failure = next.error();
      break;
    }
    if (!*next) break;
    InputBlock& b = **next;
    ++r.blocksIn;
    auto block = ethereum::DecodeBlockRlp(b.rlp);
    if (!block) {
      r.failure = common::Error::wrap(b.source + ": when decoding input RLP block: ", block.error());
      break;
    }
    if (o.dropBlobTxs) {
      size_t dropped = 0;
      auto rlp = dropBlobTransactions(b.rlp, dropped);
      if (!rlp) {
        r.failure = common::Error::wrap(b.source + ": ", rlp.error());
        break;
      }
      b.rlp = std::move(rlp).value();
      r.droppedBlobTxs += dropped;
    } else if (const long t = firstBlobTx(*block); t >= 0) {
      std::string msg = fmt::format(
          "{}: block {} holds a blob (type 3) transaction (#{}), which a blob cannot carry; use --drop-blob-txs "
          "to drop such transactions",
          b.source, block->Head.Number.toDecimal(), t);
      if (verbose()) {
        auto full = bm.Write(b.rlp, true);
        if (!full) msg += "\n" + full.error().text();
      }
      r.failure = common::Error(msg);
      break;
    }
    if (o.batchEvery > 0 && inBatch == o.batchEvery) {
      bm.StartNewBatch();
      inBatch = 0;
      ++batch;
    }
    auto ok = bm.Write(b.rlp, false);
    if (!ok) {
      r.failure = common::Error::wrap(b.source + ": ", ok.error());
      break;
    }
    if (!*ok) {
      // Before closing the current blob, ask an always-empty maker whether the
      // block fits any blob at all, so that a block that fits none does not
      // close a blob early.
      if (!probe) {
        auto p = blob::v1::BlobMaker::NewBlobMaker(o.limit, o.dict);
        if (!p) return p.error();
        probe = std::move(p).value();
      }
      // The maker warned about this block already; the probe's answer is silent.
      const auto level = spdlog::default_logger()->level();
      spdlog::set_level(spdlog::level::err);
      auto fitsEmpty = probe->Write(b.rlp, true);
      spdlog::set_level(level);
      if (!fitsEmpty) {
        r.failure = common::Error::wrap(b.source + ": ", fitsEmpty.error());
        break;
      }
      if (!*fitsEmpty) {
        if (!o.skipOversized) {
          r.failure = common::errorf("{}: the block does not fit even an empty blob of {} bytes (use --skip-oversized)",
                                     b.source, o.limit);
          break;
        }
        r.skipped.push_back(b.source);
        if (verbose()) {
          progress.clear();
          fmt::print(stderr, "{}: block {} fits no blob, skipped\n", b.source, block->Head.Number.toDecimal());
        }
        continue;
      }
      if (auto e = flush()) {
        r.failure = e;
        break;
      }
      ok = bm.Write(b.rlp, false);
      if (!ok) {
        r.failure = common::Error::wrap(b.source + ": ", ok.error());
        break;
      }
      if (!*ok) {
        r.failure = common::errorf("{}: an empty blob refused a block that fits one", b.source);
        break;
      }
    }
    BlockInfo info;
    info.source = b.source;
    info.number = block->Head.Number.toDecimal();
    info.hash = "0x" + common::toHex(block->Hash());
    info.transactions = block->Transactions.size();
    info.rlpSize = b.rlp.size();
    info.batch = batch;
    if (o.dropBlobTxs) {
      // Count what went into the blob, without the dropped transactions.
      size_t left = 0;
      for (const auto& tx : block->Transactions) left += tx.Type() != ethereum::kBlobTxType;
      info.transactions = left;
    }
    if (verbose()) {
      progress.clear();
      fmt::print(stderr, "{}: block {} {}, {} txs, {} bytes -> blob {} batch {}\n", info.source, info.number, info.hash,
                 info.transactions, info.rlpSize, r.blobs.size(), batch);
    }
    r.inputBytes += static_cast<int64_t>(b.rlp.size());
    if (o.keepRlp) info.rlp = std::move(b.rlp);
    cur.blocks.push_back(std::move(info));
    ++inBatch;
    progress.update(r.blocksIn, reader.bytesRead(), r.blobs.size());
  }
  r.interrupted = interrupted();
  // The blob being filled is whole: it goes out too, also when the run stops early.
  if (!sinkFailed) {
    if (auto e = flush(); e && !r.failure) r.failure = e;
  }
  progress.clear();
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

common::Result<dictionary::Store> loadStoreList(const std::string& list) {
  dictionary::Store store = dictionary::NewStore();
  auto n = dictionary::LoadPathList(store, list);
  if (!n) return n.error();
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
  if (r.droppedBlobTxs) fmt::print(" ({} blob transactions dropped)", r.droppedBlobTxs);
  fmt::print("\nblobs: {}\ninput: {} bytes of RLP in blobs\nblob bytes: {}\n", r.blobs.size(), r.inputBytes, blobBytes);
  if (blobBytes > 0) {
    fmt::print("ratio: {:.3f} (input / blob bytes)\n",
               static_cast<double>(r.inputBytes) / static_cast<double>(blobBytes));
  }
  fmt::print("time: {:.2f} s\n", r.seconds);
  for (const auto& b : r.blobs) {
    fmt::print("  blob {:03}: {:4} blocks, {:7} bytes, {:5.1f}% full, content {} bytes\n", b.index, b.blocks.size(),
               b.size, 100.0 * fullness(b.packedSize, limit), b.payloadBytes);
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
    blobs.push(Json::object()
                   .set("index", b.index)
                   .set("blocks", b.blocks.size())
                   .set("batches", b.batches)
                   .set("size", b.size)
                   .set("packedSize", b.packedSize)
                   .set("fullness", fullness(b.packedSize, limit))
                   .set("contentSize", b.payloadBytes));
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
