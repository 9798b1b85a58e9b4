#include "blob/v1/decompress.hpp"

#include "blob/v1/scan.hpp"
#include "encode/packing.hpp"
#include "lzss/stream.hpp"

namespace blob::v1 {

using common::Error;

namespace {
constexpr int kPackingSize = 254;
constexpr uint16_t kBlobVersion = 1;
}  // namespace

common::Result<BlobDecompressionResponse> DecompressBlob(common::ByteView b, const dictionary::Store& dictStore,
                                                         common::Flavor flavor) {
  auto unpacked = encode::UnpackAlign(b, kPackingSize, false);
  if (!unpacked) return unpacked.error();

  BlobDecompressionResponse resp;
  common::ByteReader r(*unpacked);
  auto [read, herr] = resp.Header.ReadFrom(r);
  if (herr) return Error::wrap("failed to read blob header: ", herr);

  auto dict = dictStore.Get(resp.Header.DictChecksum, kBlobVersion, flavor);
  if (!dict) return dict.error();
  resp.Dict = *dict;

  const common::ByteView body = common::ByteView(*unpacked).subspan(static_cast<size_t>(read));
  auto raw = lzss::Decompress(body, resp.Dict);
  if (!raw) return Error::wrap("failed to decompress blob body: ", raw.error());
  resp.RawPayload = std::move(raw).value();

  const common::ByteView content(resp.RawPayload);
  size_t offset = 0;
  for (int64_t batchLen : resp.Header.BatchSizes) {
    const size_t batchEnd = offset + static_cast<size_t>(batchLen);
    while (offset < batchEnd) {
      const common::ByteView rest = offset < content.size() ? content.subspan(offset) : common::ByteView{};
      auto [blockLen, serr] = ScanBlockByteLen(rest, flavor);
      if (serr) return serr;
      if (blockLen <= 0) {
        // Nothing left to scan inside the batch: the content ended early.
        return Error("incorrect batch length");
      }
      resp.Blocks.push_back(content.subspan(offset, static_cast<size_t>(blockLen)));
      offset += static_cast<size_t>(blockLen);
    }
    if (offset != batchEnd) return Error("incorrect batch length");
  }
  return resp;
}

}  // namespace blob::v1
