#include "blob_fill.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include <fmt/format.h>

#include "blob/v1/blob_maker.hpp"
#include "dictionary/augmented.hpp"

namespace blobtool {

common::Result<FillResult> fillBlobs(std::vector<InputBlock>& blocks, const FillOptions& o) {
  const auto start = std::chrono::steady_clock::now();
  auto maker = blob::v1::BlobMaker::NewBlobMaker(o.limit, o.dict);
  if (!maker) return maker.error();
  auto& bm = **maker;
  std::unique_ptr<blob::v1::BlobMaker> probe;  // made on the first refusal
  FillResult r;
  FilledBlob cur;
  int64_t inBatch = 0;

  auto flush = [&]() -> common::Error {
    if (bm.Len() == 0) return {};
    auto bytes = bm.Bytes();
    if (!bytes) return bytes.error();
    cur.bytes.assign(bytes->begin(), bytes->end());
    cur.payloadBytes = bm.Compressor().Written();
    r.blobs.push_back(std::move(cur));
    cur = {};
    bm.Reset();
    inBatch = 0;
    return {};
  };

  for (size_t i = 0; i < blocks.size(); ++i) {
    auto& b = blocks[i];
    if (o.dropBlobTxs) {
      size_t dropped = 0;
      auto rlp = dropBlobTransactions(b.rlp, dropped);
      if (!rlp) return common::Error::wrap(b.source + ": ", rlp.error());
      b.rlp = std::move(rlp).value();
      r.droppedBlobTxs += dropped;
    }
    if (o.batchEvery > 0 && inBatch == o.batchEvery) {
      bm.StartNewBatch();
      inBatch = 0;
    }
    auto ok = bm.Write(b.rlp, false);
    if (!ok) return common::Error::wrap(b.source + ": ", ok.error());
    if (!*ok) {
      // Before closing the current blob, ask an always-empty maker whether the
      // block fits any blob at all, so that a block that fits none does not
      // close a blob early.
      if (!probe) {
        auto p = blob::v1::BlobMaker::NewBlobMaker(o.limit, o.dict);
        if (!p) return p.error();
        probe = std::move(p).value();
      }
      auto fitsEmpty = probe->Write(b.rlp, true);
      if (!fitsEmpty) return common::Error::wrap(b.source + ": ", fitsEmpty.error());
      if (!*fitsEmpty) {
        if (!o.skipOversized) {
          return common::errorf("{}: the block does not fit even an empty blob of {} bytes (use --skip-oversized)",
                                b.source, o.limit);
        }
        r.skipped.push_back(i);
        continue;
      }
      if (auto e = flush()) return e;
      ok = bm.Write(b.rlp, false);
      if (!ok) return common::Error::wrap(b.source + ": ", ok.error());
      if (!*ok) return common::errorf("{}: an empty blob refused a block that fits one", b.source);
    }
    cur.blocks.push_back(i);
    r.inputBytes += static_cast<int64_t>(b.rlp.size());
    ++inBatch;
    if (o.progress) {
      fmt::print(stderr, "\r{} / {} blocks, {} blobs, current blob {} bytes", i + 1, blocks.size(), r.blobs.size(),
                 bm.Len());
    }
  }
  if (auto e = flush()) return e;
  if (o.progress) fmt::print(stderr, "\n");
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

common::Result<dictionary::Store> loadStore(const std::vector<std::string>& paths) {
  dictionary::Store store = dictionary::NewStore();
  if (auto e = common::Error::join(store.Load(paths), dictionary::LoadAugmentedForms(store, paths))) return e;
  return store;
}

void printSummary(const FillResult& r, const std::vector<InputBlock>& blocks, int64_t limit) {
  int64_t blobBytes = 0;
  size_t kept = 0;
  for (const auto& b : r.blobs) {
    blobBytes += static_cast<int64_t>(b.bytes.size());
    kept += b.blocks.size();
  }
  fmt::print("blocks: {} in, {} in blobs, {} skipped", blocks.size(), kept, r.skipped.size());
  if (r.droppedBlobTxs) fmt::print(" ({} blob transactions dropped)", r.droppedBlobTxs);
  fmt::print("\nblobs: {}\ninput: {} bytes of RLP in blobs\nblob bytes: {}\n", r.blobs.size(), r.inputBytes, blobBytes);
  if (blobBytes > 0) fmt::print("ratio: {:.3f} (input / blob bytes)\n", static_cast<double>(r.inputBytes) / static_cast<double>(blobBytes));
  fmt::print("time: {:.2f} s\n", r.seconds);
  for (size_t i = 0; i < r.blobs.size(); ++i) {
    const auto& b = r.blobs[i];
    fmt::print("  blob {:03}: {:4} blocks, {:7} bytes, {:5.1f}% full, content {} bytes\n", i, b.blocks.size(),
               b.bytes.size(), 100.0 * static_cast<double>(b.bytes.size()) / static_cast<double>(limit),
               b.payloadBytes);
  }
  for (size_t i : r.skipped) fmt::print("  skipped: {} (fits no blob)\n", blocks[i].source);
}

}  // namespace blobtool
