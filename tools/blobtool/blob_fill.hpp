// SPDX-License-Identifier: Apache-2.0
// Filling blobs from blocks and reading them back, shared by the compress,
// decompress and roundtrip commands.
//
// fillBlobs reads blocks one at a time and hands each blob to a sink the
// moment it is closed, so blobs reach the disk while input still arrives. A
// run that stops early (a block that fits no blob, a block that does not
// encode, an interrupt) still closes the blob being filled and hands it to
// the sink first: every blob handed out is whole.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "blocks_input.hpp"
#include "common/error.hpp"
#include "dictionary/store.hpp"

namespace blobtool {

// Size of one EIP-4844 blob: 4096 field elements of 32 bytes.
inline constexpr int64_t kEip4844BlobSize = 131072;

struct FillOptions {
  std::string dict;
  int64_t limit = kEip4844BlobSize;
  int64_t batchEvery = 0;      // close a batch every K blocks (0: never)
  bool skipOversized = false;  // skip a block that fits no blob instead of stopping
  bool dropBlobTxs = false;    // drop type-3 transactions, which the compressor refuses
  bool pad = false;            // pad every blob with zero words to kEip4844BlobSize
  int blobsPerUnit = 0;        // K > 0: each blob is a unit of K EIP-4844 blobs (limit K x 131072)
  bool keepRlp = false;        // keep each block's RLP in its BlockInfo (for checks)
};

struct BlockInfo {
  std::string source;
  std::string number;       // decimal
  std::string hash;         // 0x-prefixed hex of the block hash
  size_t transactions = 0;  // after any dropped blob transactions
  size_t rlpSize = 0;       // bytes of RLP that went into the blob
  size_t batch = 0;         // index of its batch within the blob
  // What the block's Write added to the blob: the growth of the packed
  // length (negative when the Write recompressed the blob into fewer bytes)
  // and of the content (its payload). Over a blob they sum to its packed
  // length and its content.
  int64_t packedBytes = 0;
  int64_t contentBytes = 0;
  common::Bytes rlp;  // with keepRlp
};

struct FilledBlob {
  size_t index = 0;
  common::Bytes bytes;     // as written (padded with --pad; a unit's K blobs back to back); empty once the sink had it
  int unitBlobs = 0;       // K for a unit of K EIP-4844 blobs, else 0
  int64_t size = 0;        // bytes as written
  int64_t packedSize = 0;  // the maker's packed length, before padding
  std::vector<BlockInfo> blocks;
  int64_t payloadBytes = 0;  // uncompressed content
  size_t batches = 0;
};

struct FillResult {
  std::vector<FilledBlob> blobs;     // bytes moved out once the sink had them
  std::vector<std::string> skipped;  // blocks that fit no blob
  size_t blocksIn = 0;
  size_t droppedBlobTxs = 0;
  int64_t inputBytes = 0;  // RLP bytes in blobs
  double seconds = 0;
  bool interrupted = false;
  common::Error failure;  // why the run stopped early, if it did
};

// Called with each closed blob; an error stops the run.
using BlobSink = std::function<common::Error(const FilledBlob&)>;

// Fills blobs in block order; a refused block starts the next blob. A block
// that does not fit even an empty blob stops the run with an error naming it,
// unless skipOversized. The error of the result is only a setup failure
// (dictionary, limit); failures during the run are in FillResult::failure.
[[nodiscard]] common::Result<FillResult> fillBlobs(BlockReader& blocks, const FillOptions& o, const BlobSink& sink,
                                                   const char* label);

// A decompressor's store, filled as the expander fills its own: each
// dictionary under both checksums, and under the checksum of its augmented
// form. From a colon-separated list of paths, or from one path.
[[nodiscard]] common::Result<dictionary::Store> loadStoreList(const std::string& list);
[[nodiscard]] common::Result<dictionary::Store> loadStoreFile(const std::string& path);

// Prints the fill summary: totals, then one line per blob with its fullness.
void printSummary(const FillResult& r, int64_t limit);

// The fill summary as a JSON object (blocks in/out/skipped, per-blob sizes
// and fullness, ratio, time).
class Json;
[[nodiscard]] Json summaryJson(const FillResult& r, int64_t limit);

}  // namespace blobtool
