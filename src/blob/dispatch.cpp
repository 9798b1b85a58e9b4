// SPDX-License-Identifier: Apache-2.0
// Version dispatch and output assembly; see dispatch.hpp.
#include "blob/dispatch.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "blob/rebuild/decoded_block.hpp"
#include "blob/v0/blob.hpp"
#include "blob/v0/block.hpp"
#include "blob/v1/decode.hpp"
#include "blob/v1/payload_view.hpp"
#include "ethereum/codec.hpp"
#include "ethereum/rlp.hpp"

namespace blob {

namespace {

using BlockDecoder = common::Result<rebuild::DecodedBlockData> (*)(common::ByteReader&);

constexpr uint8_t kStringBase = 0x80;
constexpr uint8_t kListBase = 0xC0;
// Room kept in front of the output for the outer list's prefix (1 byte plus
// at most 8 length bytes), so that the list is never moved to make room.
constexpr size_t kMaxPrefixLen = 9;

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

// The output list, written from the front of a reused buffer.
class OutList {
 public:
  explicit OutList(common::Bytes& storage) : buf_(storage) { (void)reserve(0); }

  // Room for n more bytes; the pointer is where they go.
  uint8_t* reserve(size_t n) {
    const size_t need = pos_ + n;
    if (buf_.size() < need) buf_.resize(std::max(need, 2 * buf_.size()));
    return buf_.data() + pos_;
  }
  void advance(uint8_t* end) noexcept { pos_ = static_cast<size_t>(end - buf_.data()); }

  // One item: the byte string holding `enc`.
  void appendString(common::ByteView enc) {
    if (enc.size() == 1 && enc[0] < kStringBase) {
      *reserve(1) = enc[0];
      ++pos_;
      return;
    }
    uint8_t* dst = rebuild::WritePrefix(reserve(rebuild::PrefixLen(enc.size()) + enc.size()), enc.size(), kStringBase);
    std::memcpy(dst, enc.data(), enc.size());
    advance(dst + enc.size());
  }

  // One item: the byte string holding a block written in place.
  void appendBlock(rebuild::BlockView& block) {
    const size_t len = rebuild::Prepare(block);
    uint8_t* dst = reserve(rebuild::PrefixLen(len) + len);
    advance(rebuild::Write(block, rebuild::WritePrefix(dst, len, kStringBase)));
  }

  // Closes the list: its prefix goes right in front of the items.
  common::ByteView finish() noexcept {
    const size_t content = pos_ - kMaxPrefixLen;
    const size_t start = kMaxPrefixLen - rebuild::PrefixLen(content);
    rebuild::WritePrefix(buf_.data() + start, content, kListBase);
    return {buf_.data() + start, pos_ - start};
  }

 private:
  common::Bytes& buf_;
  size_t pos_ = kMaxPrefixLen;
};

// A blob that fails to decode is corrupt, unless the failure says more (an
// unknown dictionary, an unsupported version).
common::Error corrupt(const common::Error& e) { return e.orCode(common::ErrorCode::CorruptBlob); }

common::Error appendPlain(OutList& out, common::ByteView payload, BlockDecoder decode) {
  common::ByteReader r(payload);
  auto block = decode(r);
  if (!block) return block.error();
  out.appendString(ethereum::EncodeBlockRlp(std::move(block).value().ToStd()));
  return {};
}

}  // namespace

uint16_t GetVersion(common::ByteView blob) noexcept {
  return blob.size() >= 3 && blob[0] == 0x3F && blob[1] == 0xFF && (blob[2] & 0xC0) == 0xC0 ? 1 : 0;
}

common::Result<common::ByteView> DecompressBlob(common::ByteView blob, const dictionary::Store& dictStore,
                                                Workspace& ws) {
  OutList out(ws.out_);
  if (GetVersion(blob) == 1) {
    auto content = v1::DecompressBlobInto(blob, dictStore, common::Flavor::Expander, ws.v1_);
    if (!content) return corrupt(content.error());
    for (const common::ByteView payload : ws.v1_.Blocks) {
      if (v1::ViewBlockPayload(payload, ws.block_)) {
        out.appendBlock(ws.block_);
      } else if (auto e = appendPlain(out, payload, &v1::DecodeBlockFromUncompressed)) {
        return corrupt(e);
      }
    }
    return out.finish();
  }
  auto resp = v0::DecompressBlob(blob, dictStore);
  if (!resp) return corrupt(resp.error());
  for (const common::ByteView payload : resp->blocks) {
    if (auto e = appendPlain(out, payload, &v0::DecodeBlockFromUncompressed)) return corrupt(e);
  }
  return out.finish();
}

common::Result<common::Bytes> DecompressBlob(common::ByteView blob, const dictionary::Store& dictStore) {
  Workspace ws;
  auto r = DecompressBlob(blob, dictStore, ws);
  if (!r) return r.error();
  return common::Bytes(r->begin(), r->end());
}

common::Result<common::Bytes> DecompressBlobPlain(common::ByteView blob, const dictionary::Store& dictStore) {
  if (GetVersion(blob) == 1) {
    auto resp = v1::DecompressBlob(blob, dictStore, common::Flavor::Expander);
    if (!resp) return corrupt(resp.error());
    auto blocks = rebuildBlocks(resp->Blocks, &v1::DecodeBlockFromUncompressed);
    if (!blocks) return corrupt(blocks.error());
    return blocks;
  }
  auto resp = v0::DecompressBlob(blob, dictStore);
  if (!resp) return corrupt(resp.error());
  auto blocks = rebuildBlocks(resp->blocks, &v0::DecodeBlockFromUncompressed);
  if (!blocks) return corrupt(blocks.error());
  return blocks;
}

}  // namespace blob
