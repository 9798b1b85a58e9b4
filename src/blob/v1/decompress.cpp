// SPDX-License-Identifier: Apache-2.0
#include "blob/v1/decompress.hpp"

#include "blob/v1/scan.hpp"
#include "lzss/stream.hpp"
#include "packing/packing.hpp"

namespace blob::v1 {

using common::Error;

namespace {
// Unpacks a v1 blob, decompresses its body against the dictionary its header names, and cuts the
// result into block payload views. The two entry points take the same path and differ in storage:
// DecompressBlob returns a response that owns the content, while DecompressBlobInto decodes into
// the caller's buffers. Both finish in splitBatches, which copies nothing, so its views live only
// as long as the content beneath them.
constexpr int kPackingSize = 254;
constexpr uint16_t kBlobVersion = 1;
}  // namespace

namespace {

// Step 5: the block payloads of every batch, as views into content.
common::Error splitBatches(common::ByteView content, const v1::Header& header, common::Flavor flavor,
                           std::vector<common::ByteView>& blocks, BlockReader* reader) {
  size_t offset = 0;
  for (int64_t batchLen : header.BatchSizes) {
    // A batch must end exactly on a block. With a batch size of 100 and blocks of 60 and 50 bytes,
    // offset goes 0, 60, 110; the loop stops because 110 is past batchEnd, and the check after it
    // rejects the batch. A batch size of 0 skips the loop and passes.
    const size_t batchEnd = offset + static_cast<size_t>(batchLen);
    while (offset < batchEnd) {
      // Once offset reaches the end of the content, an empty view is used, since a subspan
      // starting past the end would be undefined.
      const common::ByteView rest = offset < content.size() ? content.subspan(offset) : common::ByteView{};
      int64_t blockLen = reader != nullptr ? static_cast<int64_t>(reader->Read(rest)) : 0;
      if (blockLen == 0) {
        auto [scanned, serr] = ScanBlockByteLen(rest, flavor);
        if (serr) return serr;
        blockLen = scanned;
      }
      if (blockLen <= 0) {
        // Nothing left to scan inside the batch: the content ended early.
        return Error("incorrect batch length");
      }
      blocks.push_back(content.subspan(offset, static_cast<size_t>(blockLen)));
      offset += static_cast<size_t>(blockLen);
    }
    if (offset != batchEnd) return Error("incorrect batch length");
  }
  return {};
}

}  // namespace

common::Result<BlobDecompressionResponse> DecompressBlob(common::ByteView b, const dictionary::Store& dictStore,
                                                         common::Flavor flavor) {
  auto unpacked = packing::UnpackAlign(b, kPackingSize, false);
  if (!unpacked) return unpacked.error();

  BlobDecompressionResponse resp;
  common::ByteReader r(*unpacked);
  auto [read, herr] = resp.Header.ReadFrom(r);
  if (herr) return Error::wrap("failed to read blob header: ", herr);

  auto dict = dictStore.Get(resp.Header.DictChecksum, kBlobVersion, flavor);
  if (!dict) return dict.error();
  resp.Dict = *dict;

  // ReadFrom reports how many bytes the header took; the LZSS stream starts right after them.
  const common::ByteView body = common::ByteView(*unpacked).subspan(static_cast<size_t>(read));
  auto raw = lzss::Decompress(body, resp.Dict);
  if (!raw) return Error::wrap("failed to decompress blob body: ", raw.error());
  // The content must be in resp before the split, because resp.Blocks will point into this buffer.
  resp.RawPayload = std::move(raw).value();

  if (auto e = splitBatches(resp.RawPayload, resp.Header, flavor, resp.Blocks, nullptr)) return e;
  return resp;
}

common::Result<common::ByteView> DecompressBlobInto(common::ByteView b, const dictionary::Store& dictStore,
                                                    common::Flavor flavor, DecompressBuffers& bufs,
                                                    BlockReader* reader) {
  // Cleared before the first step that can fail, so an early error leaves no views from the
  // previous blob, whose storage the steps below overwrite.
  bufs.Header = v1::Header{};
  bufs.Blocks.clear();
  auto unpackedLen = packing::UnpackAlignInto(b, kPackingSize, false, bufs.unpacked);
  if (!unpackedLen) return unpackedLen.error();
  // Cut to the returned length, so bytes left in the buffer by a longer earlier blob are not taken
  // for part of this one.
  const common::ByteView unpacked(bufs.unpacked.data(), *unpackedLen);

  common::ByteReader r(unpacked);
  auto [read, herr] = bufs.Header.ReadFrom(r);
  if (herr) return Error::wrap("failed to read blob header: ", herr);

  auto dict = dictStore.Get(bufs.Header.DictChecksum, kBlobVersion, flavor);
  if (!dict) return dict.error();

  auto rawLen = lzss::DecompressInto(unpacked.subspan(static_cast<size_t>(read)), *dict, bufs.content);
  if (!rawLen) return Error::wrap("failed to decompress blob body: ", rawLen.error());
  const common::ByteView content(bufs.content.data(), *rawLen);

  if (auto e = splitBatches(content, bufs.Header, flavor, bufs.Blocks, reader)) return e;
  return content;
}

}  // namespace blob::v1
