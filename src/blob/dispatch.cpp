#include "blob/dispatch.hpp"

#include <vector>

#include "blob/v0/blob.hpp"
#include "blob/v0/block.hpp"
#include "blob/v1/decompress.hpp"
#include "blob/v1/encode.hpp"
#include "blob/rebuild/decoded_block.hpp"
#include "ethereum/codec.hpp"
#include "ethereum/rlp.hpp"

namespace blob {

namespace {

using BlockDecoder = common::Result<rebuild::DecodedBlockData> (*)(common::ByteReader&);

// Decodes each payload, rebuilds it as a standard block and wraps the
// encodings as byte strings of one RLP list.
common::Result<common::Bytes> rebuildBlocks(const std::vector<common::ByteView>& payloads, BlockDecoder decode) {
  std::vector<common::Bytes> encoded;
  encoded.reserve(payloads.size());
  for (const auto& payload : payloads) {
    common::ByteReader r(payload);
    auto block = decode(r);
    if (!block) return block.error();
    encoded.push_back(ethereum::EncodeBlockRlp(std::move(block).value().ToStd()));
  }
  common::Bytes out;
  ethereum::RlpWriter w(out);
  const size_t mark = w.beginList();
  for (const auto& e : encoded) w.bytes(e);
  w.endList(mark);
  return out;
}

}  // namespace

uint16_t GetVersion(common::ByteView blob) noexcept {
  return blob.size() >= 3 && blob[0] == 0x3F && blob[1] == 0xFF && (blob[2] & 0xC0) == 0xC0 ? 1 : 0;
}

common::Result<common::Bytes> DecompressBlob(common::ByteView blob, const dictionary::Store& dictStore) {
  if (GetVersion(blob) == 1) {
    auto resp = v1::DecompressBlob(blob, dictStore, common::Flavor::Expander);
    if (!resp) return resp.error();
    return rebuildBlocks(resp->Blocks, &v1::DecodeBlockFromUncompressed);
  }
  auto resp = v0::DecompressBlob(blob, dictStore);
  if (!resp) return resp.error();
  return rebuildBlocks(resp->blocks, &v0::DecodeBlockFromUncompressed);
}

}  // namespace blob
