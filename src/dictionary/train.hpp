// SPDX-License-Identifier: Apache-2.0
// Training a preset dictionary from sample payloads.
//
// Train picks the bytes of the samples that later blocks are most likely to
// repeat, COVER-like:
//
//   1. Identical samples are kept once. When what is left fits the budget,
//      all of it is the dictionary: no selection beats the whole set.
//   2. Every 8-byte substring (gram) is weighted by the number of samples
//      that contain it, minus one: a gram of one sample only is noise
//      (hashes, timestamps, amounts) and weighs nothing. Samples larger than
//      1 KiB count as one sample per 1 KiB piece, so that what a large block
//      repeats within itself weighs too.
//   3. Windows of 300 bytes are picked greedily by the summed weight of the
//      distinct grams in them that are not yet covered. Of a picked window
//      the span from its first to its last weighted gram is kept (gaps
//      inside it are the variable fields of a recurring pattern), followed
//      past the window while a weighted run goes on. The window's grams are
//      then covered everywhere (their weight drops to zero). When no
//      window has weight left, the picks go on with the addresses in ABI
//      words (20 bytes after 12 zero bytes) not yet kept, newest first:
//      seen once, an address is still likelier than other bytes to recur.
//   4. The picks take a share of the budget (a quarter to all of it, or
//      none) and the newest training bytes not yet kept fill the rest. The
//      share is chosen on the training data itself: the newest samples
//      (whole ones, about a fifth of the newest 2 MiB and about 512 KiB at
//      most) are held out, steps 2 and 3 run on the samples before them
//      within those 2 MiB, and the dictionary of each share is priced on
//      the held-out samples with the LZSS compressor, each sample alone and
//      all of them as one stream. The full share stays unless another is
//      clearly (1/256) cheaper. Recurring strings win on chains
//      of large, varied blocks; on chains of small, similar blocks whose
//      counters and amounts drift, the newest bytes hold more of what the
//      next blocks repeat, and a smaller share wins.
//   5. The kept bytes, in training order, are the dictionary. When they lack
//      0xFE or 0xFF (the reserved LZSS symbols, reachable only through the
//      dictionary) the oldest bytes make room for FE FF at the end, so the
//      file is its own augmented form and both checksums name the same bytes.
//
// The order of segments inside the dictionary hardly matters: a reference
// into the dictionary costs the same bits at any distance.
//
// Cost: grams are counted in two hashed tables (a count-min pair, 2^20 to
// 2^23 buckets each), the window scores in one sliding pass, and the greedy
// choice is a lazy priority queue over at most 4 Mi candidate windows, so a
// training set of 100 MB takes seconds and at most about 200 MB of memory
// beyond the samples themselves. The held-out check adds one such training
// over at most 2 MiB and five compressions of at most 512 KiB (twice). The
// result depends only on the samples and the options, never on timing or
// memory layout.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

#include "common/error.hpp"
#include "common/io.hpp"
#include "lzss/stream.hpp"

namespace dictionary {

// Dynamic references reach 2^21 = 2,097,152 bytes back over dictionary and
// content; a blob holds at most kBlobContentCap bytes of content (the blob
// maker's cap, which checks that it is this one), so a dictionary of at most
// kMaxReachableDictSize bytes is reachable from every position of every blob.
inline constexpr size_t kBlobContentCap = 780000;
inline constexpr size_t kMaxReachableDictSize = (size_t{1} << lzss::kDynamicAddressBits) - kBlobContentCap;
inline constexpr size_t kDefaultTrainedDictSize = 65536;
// Smallest budget: room for the reserved bytes FE FF.
inline constexpr size_t kMinTrainedDictSize = 2;

struct TrainOptions {
  size_t gram = 8;  // substring length that is weighted (4 to 8)
  // Length of a picked window (at least gram). 300 measured better than 256
  // on mainnet and on small L2-like blocks; much longer windows keep the
  // noise between recurring strings that lie a few hundred bytes apart.
  size_t window = 300;
  // Grams are counted per piece of at most this many bytes of a sample (0:
  // per sample), so that what recurs inside one large block, such as many
  // calls to the same contract, weighs as recurring too; small blocks are
  // one piece each. Windows still run over whole samples. 1024 measured
  // better than 512, 1536, 2048 and 4096.
  size_t piece = 1024;
  // Called now and then with a stage name and the fraction of it done.
  std::function<void(std::string_view stage, double done)> progress;
};

// A dictionary of at most `size` bytes holding 0xFE and 0xFF. Fails with
// "dictionary size must be between %d and %d bytes, not %d" for a size
// outside [kMinTrainedDictSize, kMaxReachableDictSize], and with "gram must be
// between 4 and 8 bytes, window at least gram, and piece 0 or at least
// window" for bad options.
[[nodiscard]] common::Result<common::Bytes> Train(std::span<const common::ByteView> samples, size_t size,
                                                  const TrainOptions& options = {});

}  // namespace dictionary
