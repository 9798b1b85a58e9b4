// SPDX-License-Identifier: Apache-2.0
// Dictionary evaluation: blob filling and per-block compression (see
// evaluate.hpp). One blob maker fills the blobs; a second compressor over
// the same augmented dictionary compresses each payload alone, so the two
// figures never disturb each other.
#include "blob/v1/evaluate.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "blob/v1/blob_maker.hpp"
#include "blob/v1/encode.hpp"
#include "ethereum/codec.hpp"
#include "lzss/compressor.hpp"

namespace blob::v1 {

double ContentPerBlob(const DictEvaluation& e, int64_t limit) noexcept {
  if (e.blobBytes == 0) return 0;
  const double scaled =
      static_cast<double>(e.contentBytes) * static_cast<double>(limit) / static_cast<double>(e.blobBytes);
  return std::min(scaled, static_cast<double>(maxUncompressedSize));
}

common::Result<DictEvaluation> EvaluateDictionary(common::ByteView dict, std::span<const common::ByteView> rlpBlocks,
                                                  int64_t limit) {
  auto made = BlobMaker::NewBlobMakerFromDict(limit, dict);
  if (!made) return made.error();
  BlobMaker& bm = **made;
  auto alone = lzss::NewCompressor(bm.Dict());
  if (!alone) return alone.error();

  DictEvaluation ev;
  ev.dictBytes = static_cast<int64_t>(bm.Dict().size());
  ev.blocks = static_cast<int64_t>(rlpBlocks.size());
  int64_t openRlp = 0;  // RLP bytes of the blocks in the open blob

  auto close = [&](bool full) -> common::Error {
    if (bm.Len() == 0) return {};
    auto bytes = bm.Bytes();  // the read-back check of every blob
    if (!bytes) return bytes.error();
    ++ev.blobs;
    ev.blobBytes += static_cast<int64_t>(bytes->size());
    ev.contentBytes += bm.ContentLen();
    ev.rlpBytes += openRlp;
    if (full) {
      ++ev.fullBlobs;
      ev.fullContent += bm.ContentLen();
    }
    openRlp = 0;
    bm.Reset();
    return {};
  };
  auto blockError = [](size_t i, const common::Error& e) {
    return common::Error::wrap(fmt::format("block {}: ", i), e);
  };

  common::Bytes payload;
  for (size_t i = 0; i < rlpBlocks.size(); ++i) {
    const common::ByteView rlp = rlpBlocks[i];
    auto block = ethereum::DecodeBlockRlp(rlp);
    if (!block) return blockError(i, block.error());
    payload.clear();
    if (auto e = EncodeBlockForCompression(*block, payload)) return blockError(i, e);
    (*alone)->Reset();
    if (auto n = (*alone)->Write(payload); !n) return blockError(i, n.error());
    ev.aloneBytes += (*alone)->Len();
    ev.aloneSizes.push_back((*alone)->Len());

    auto ok = bm.Write(rlp, false);
    if (!ok) return blockError(i, ok.error());
    if (!*ok && bm.Len() > 0) {
      if (auto e = close(true)) return e;
      ok = bm.Write(rlp, false);
      if (!ok) return blockError(i, ok.error());
    }
    if (!*ok) {
      ++ev.skipped;
      continue;
    }
    openRlp += static_cast<int64_t>(rlp.size());
  }
  if (auto e = close(false)) return e;
  return ev;
}

}  // namespace blob::v1
