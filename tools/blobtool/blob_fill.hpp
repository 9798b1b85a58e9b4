// Filling blobs from blocks and reading them back, shared by the compress,
// decompress and roundtrip commands.
#pragma once

#include <string>
#include <vector>

#include "blocks_input.hpp"
#include "common/error.hpp"
#include "dictionary/store.hpp"

namespace blobtool {

struct FillOptions {
  std::string dict;
  int64_t limit = 131072;
  int64_t batchEvery = 0;      // close a batch every K blocks (0: never)
  bool skipOversized = false;  // skip a block that fits no blob instead of stopping
  bool dropBlobTxs = false;    // drop type-3 transactions, which the compressor refuses
  bool progress = false;       // progress line on stderr
};

struct FilledBlob {
  common::Bytes bytes;
  std::vector<size_t> blocks;  // indexes into the input blocks
  int64_t payloadBytes = 0;    // uncompressed content
};

struct FillResult {
  std::vector<FilledBlob> blobs;
  std::vector<size_t> skipped;  // blocks that fit no blob
  size_t droppedBlobTxs = 0;
  int64_t inputBytes = 0;
  double seconds = 0;
};

// Fills blobs in block order; a refused block starts the next blob. A block
// that does not fit even an empty blob stops with an error naming it, unless
// skipOversized.
common::Result<FillResult> fillBlobs(std::vector<InputBlock>& blocks, const FillOptions& o);

// A decompressor's store: each dictionary under both checksums, and under the
// checksum of its augmented form.
common::Result<dictionary::Store> loadStore(const std::vector<std::string>& paths);

// Prints the fill summary: totals, then one line per blob with its fullness.
void printSummary(const FillResult& r, const std::vector<InputBlock>& blocks, int64_t limit);

}  // namespace blobtool
