// SPDX-License-Identifier: Apache-2.0
// Unpacking of the 31-bytes-per-word form and decompression of a v0 blob.
//
// UnpackAlign drops byte 0 of every word, then strips trailing zero bytes
// (c of them) and checks the marker before them: it must be (c mod 31) + 1.
// DecompressBlob then reads the header, looks the dictionary up, decodes the
// legacy stream after the header and cuts the block payloads from it as views.
#include <fmt/format.h>

#include "blob/v0/blob.hpp"

namespace blob::v0 {

common::Result<common::Bytes> UnpackAlign(common::ByteView r) {
  if (r.size() % kWordSize != 0) return common::Error("invalid data length; expected multiple of 32");
  common::Bytes out;
  out.reserve(r.size() / kWordSize * kBytesPerWord);
  for (size_t w = 0; w < r.size(); w += kWordSize) {
    const auto word = r.subspan(w + 1, kBytesPerWord);
    out.insert(out.end(), word.begin(), word.end());
  }
  size_t end = out.size();
  while (end > 0 && out[end - 1] == 0) --end;
  const size_t nbZeros = out.size() - end;
  if (end == 0 || out[end - 1] != nbZeros % kBytesPerWord + 1) return common::Error("invalid padding length");
  out.resize(end - 1);
  return out;
}

common::Result<DecompressedBlob> DecompressBlob(common::ByteView b, const dictionary::Store& dictStore) {
  auto payload = UnpackAlign(b);
  if (!payload) return payload.error();

  common::ByteReader r(*payload);
  Header h;
  if (auto res = h.ReadFrom(r); res.err) return common::Error::wrap("failed to read blob header: ", res.err);

  auto dict = dictStore.Get(h.DictChecksum, kBlobVersion, common::Flavor::Expander);
  if (!dict) return dict.error();

  auto content = lzss::Decompress(r.rest(), *dict);
  if (!content) return common::Error::wrap("failed to decompress blob body: ", content.error());

  // Every length is below 2^24 and there are at most 65535 * 65535 of them,
  // so the sum fits comfortably in 64 bits.
  uint64_t total = 0;
  size_t nbBlocks = 0;
  for (const auto& batch : h.table) {
    for (const uint32_t len : batch) total += len;
    nbBlocks += batch.size();
  }
  if (total > content->size()) {
    return common::errorf("invalid block table: blocks take {} bytes but the decompressed stream holds only {}", total,
                          content->size());
  }

  DecompressedBlob res(std::move(h), std::move(content).value());
  const common::ByteView all = res.content();
  res.blocks.reserve(nbBlocks);
  size_t offset = 0;
  for (const auto& batch : res.header.table) {
    for (const uint32_t len : batch) {
      res.blocks.push_back(all.subspan(offset, len));
      offset += len;
    }
  }
  return res;
}

}  // namespace blob::v0
