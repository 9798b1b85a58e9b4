// SPDX-License-Identifier: Apache-2.0
// Blob benchmark inputs: the mainnet blocks the test dictionary was not built
// from, with their type-3 transactions dropped, and blobs filled from them.
//
// The test dictionary (tests/fixtures/dict/dict.bin) was made from the
// payloads of blocks 15537393 and 17034869, so those two are left out and
// the other eleven are measured. Blob transactions have no signing payload
// the compressor can carry; they are removed and the block re-encoded with
// its header (and so its hash) unchanged.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "blob/v1/blob_maker.hpp"
#include "common/file.hpp"
#include "common/io.hpp"
#include "ethereum/codec.hpp"
#include "support/block_sequences.hpp"

namespace benchblob {

inline constexpr int64_t kBlobLimit = 131072;

inline std::string dictPath() { return std::string(BLOB_FIXTURES_DIR) + "/dict/dict.bin"; }

inline const common::Bytes& dictBytes() {
  static const common::Bytes d = [] {
    auto r = common::readFile(dictPath());
    if (!r) std::abort();
    return std::move(r).value();
  }();
  return d;
}

struct Block {
  std::string name;
  common::Bytes rlp;  // type-3 transactions dropped
  ethereum::Block decoded;
};

inline const std::vector<Block>& measuredBlocks() {
  static const std::vector<Block> blocks = [] {
    std::vector<Block> out;
    for (const char* n : {"14764013", "15537394", "15547621", "17034870", "17062257", "19426586", "19426587",
                          "22162263", "22431083", "22431084", "22869878"}) {
      ethereum::Block b = block_sequences::mainnetBlock(BLOB_FIXTURES_DIR, n);
      out.push_back({n, ethereum::EncodeBlockRlp(b), b});
    }
    return out;
  }();
  return blocks;
}

inline std::unique_ptr<blob::v1::BlobMaker> newMaker(int64_t limit = kBlobLimit) {
  auto bm = blob::v1::BlobMaker::NewBlobMaker(limit, dictPath());
  if (!bm) {
    std::fprintf(stderr, "NewBlobMaker: %s\n", bm.error().text().c_str());
    std::abort();
  }
  return std::move(bm).value();
}

struct FilledBlob {
  common::Bytes blob;     // packed
  common::Bytes content;  // the block payloads back to back
  common::Bytes stream;   // the LZSS stream (header included)
  int64_t streamLen = 0;
  size_t nbBlocks = 0;
  size_t rlpBytes = 0;  // RLP input of its blocks
};

// Fills blobs from the measured blocks, first fit: each blob takes, in
// order, every remaining block that still fits; the refused ones wait for
// the next blob. A block that fits no empty blob is left out.
inline const std::vector<FilledBlob>& filledBlobs() {
  static const std::vector<FilledBlob> blobs = [] {
    std::vector<FilledBlob> out;
    auto bm = newMaker();
    std::vector<const Block*> waiting;
    for (const Block& b : measuredBlocks()) waiting.push_back(&b);
    while (!waiting.empty()) {
      FilledBlob cur;
      std::vector<const Block*> refused;
      for (const Block* b : waiting) {
        auto ok = bm->Write(b->rlp, false);
        if (!ok) std::abort();
        if (*ok) {
          ++cur.nbBlocks;
          cur.rlpBytes += b->rlp.size();
        } else if (bm->Len() > 0) {
          refused.push_back(b);
        }
      }
      if (bm->Len() == 0) break;
      auto bytes = bm->Bytes();
      if (!bytes) std::abort();
      cur.blob.assign(bytes->begin(), bytes->end());
      const common::ByteView c = bm->Compressor().WrittenBytes();
      cur.content.assign(c.begin(), c.end());
      const common::ByteView st = bm->Compressor().Bytes();
      cur.stream.assign(st.begin(), st.end());
      cur.streamLen = static_cast<int64_t>(st.size());
      out.push_back(std::move(cur));
      bm->Reset();
      waiting = std::move(refused);
    }
    return out;
  }();
  return blobs;
}

// Benchmarks over the filled blobs take the blob index as argument; the
// count is fixed here because arguments are registered before main, when
// the blobs cannot be made yet. A larger index is skipped with a note.
inline constexpr int kMaxFilledBlobs = 2;

inline const FilledBlob* filledBlob(int64_t i) {
  const auto& all = filledBlobs();
  return static_cast<size_t>(i) < all.size() ? &all[static_cast<size_t>(i)] : nullptr;
}

inline double secondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace benchblob
