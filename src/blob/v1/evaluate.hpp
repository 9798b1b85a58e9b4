// SPDX-License-Identifier: Apache-2.0
// Measuring a dictionary: how much content its blobs carry.
//
// EvaluateDictionary fills blobs from a sequence of blocks exactly as a host
// driving the blob maker does (each refused block starts the next blob), and
// also compresses each block's payload on its own against the dictionary,
// which is what a block costs when it opens a blob or is estimated alone.
// Comparing the figures of two dictionaries on the same later blocks tells
// whether a new dictionary is worth deploying.
//
// Figures:
//   blobs, blobBytes       blobs made and their packed bytes in total;
//   contentBytes           block payloads carried (the blobs' uncompressed
//                          content without headers);
//   fullBlobs, fullContent blobs closed because the next block did not fit,
//                          and their content: the steady-state figure;
//   aloneBytes             LZSS stream bytes of every payload compressed
//                          alone against the dictionary, summed;
//   aloneSizes             the same per block, in the order given;
//   skipped                blocks that fit no empty blob (left out).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/error.hpp"
#include "common/io.hpp"

namespace blob::v1 {

struct DictEvaluation {
  int64_t dictBytes = 0;  // augmented dictionary
  int64_t blocks = 0;     // blocks given
  int64_t skipped = 0;
  int64_t blobs = 0;
  int64_t fullBlobs = 0;
  int64_t rlpBytes = 0;  // RLP of the blocks in blobs
  int64_t contentBytes = 0;
  int64_t fullContent = 0;
  int64_t blobBytes = 0;
  int64_t aloneBytes = 0;
  std::vector<int64_t> aloneSizes;
};

// Content per blob of `limit` bytes: contentBytes scaled to blobs filled to
// the limit (contentBytes * limit / blobBytes), at most the content cap of a
// blob; 0 without blobs.
[[nodiscard]] double ContentPerBlob(const DictEvaluation& e, int64_t limit) noexcept;

// Fills blobs of at most `limit` bytes from the RLP blocks with the
// dictionary bytes `dict` (empty: no dictionary beyond the reserved bytes).
// Blocks must already be free of blob transactions. Errors name the block by
// its index ("block 3: ...").
[[nodiscard]] common::Result<DictEvaluation> EvaluateDictionary(common::ByteView dict,
                                                                std::span<const common::ByteView> rlpBlocks,
                                                                int64_t limit);

}  // namespace blob::v1
