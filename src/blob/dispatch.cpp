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
#include "common/assert.hpp"
#include "ethereum/codec.hpp"
#include "ethereum/rlp.hpp"

namespace blob {

namespace {

using BlockDecoder = common::Result<rebuild::DecodedBlockData> (*)(common::ByteReader&);

// RLP marks a short string with 0x80 plus its length and a short list with 0xC0 plus its length,
// so a three-byte string opens with 0x83.
constexpr uint8_t kStringBase = 0x80;
constexpr uint8_t kListBase = 0xC0;

// Decodes each payload, rebuilds it as a standard block and wraps the
// encodings as byte strings of one RLP list.
common::Result<common::Bytes> rebuildBlocks(const std::vector<common::ByteView>& payloads, BlockDecoder decode) {
  std::vector<common::Bytes> encoded;
  encoded.reserve(payloads.size());
  for (const auto& payload : payloads) {
    common::ByteReader r(payload);
    auto block = decode(r);
    // The first payload that does not decode ends the whole call; no partial list is returned.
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

// A blob that fails to decode is corrupt, unless the failure says more (an
// unknown dictionary, an unsupported version).
common::Error corrupt(const common::Error& e) { return e.orCode(common::ErrorCode::CorruptBlob); }

// The list item of a byte string holding `enc`.
size_t stringItemLen(common::ByteView enc) noexcept {
  // In RLP a single byte below 0x80 is its own encoding: 0x7F takes one byte, while 0x80 takes two
  // (0x81 0x80).
  return enc.size() == 1 && enc[0] < kStringBase ? 1 : rebuild::PrefixLen(enc.size()) + enc.size();
}

// Must take the same branches as stringItemLen, because write sizes its buffer from that function
// and nothing here checks for room. Returns the position after the item.
uint8_t* writeStringItem(uint8_t* dst, common::ByteView enc) noexcept {
  if (enc.size() == 1 && enc[0] < kStringBase) {
    *dst = enc[0];
    return dst + 1;
  }
  dst = rebuild::WritePrefix(dst, enc.size(), kStringBase);
  std::memcpy(dst, enc.data(), enc.size());
  return dst + enc.size();
}

}  // namespace

// The two passes over a Workspace's buffers.
struct WorkspaceAccess {
  using Item = Workspace::Item;

  // First pass, v1: every block offered to the payload view while the
  // content is cut into blocks; a block it takes is measured, the others
  // are left to the record path.
  class Viewer final : public v1::BlockReader {
   public:
    explicit Viewer(Workspace& ws) noexcept : ws_(ws) {}
    // Adds one item per call, taken or not, so items_ keeps block order and can be matched by
    // index with the decoder's block list. The return value is the number of bytes the block took
    // from rest, or 0 to decline it.
    size_t Read(common::ByteView rest) override {
      const size_t at = viewed_;
      // reset does not clear blocks_, so views from earlier blobs are filled again and the vector
      // grows only when a blob has more viewed blocks than any before.
      if (at == ws_.blocks_.size()) ws_.blocks_.emplace_back();
      rebuild::BlockView& view = ws_.blocks_[at];
      const size_t len = v1::ViewBlockPayloadAt(rest, view);
      if (len == 0) {
        // The default item marks the block for addPlain. viewed_ does not move, so the next block
        // reuses this slot.
        ws_.items_.push_back({});
        return 0;
      }
      ws_.items_.push_back({true, at, rebuild::Prepare(view)});
      ++viewed_;
      return len;
    }

   private:
    Workspace& ws_;
    size_t viewed_ = 0;
  };

  // First pass, for a block the view did not take: its encoding by the
  // record path.
  static common::Error addPlain(Workspace& ws, common::ByteView payload, BlockDecoder decode, Item& item) {
    common::ByteReader r(payload);
    auto block = decode(r);
    if (!block) return block.error();
    const common::Bytes enc = ethereum::EncodeBlockRlp(std::move(block).value().ToStd());
    // The offset is taken before the append. Encodings of 500 and 300 bytes get offsets 0 and 500;
    // offsets stay valid when plain_ reallocates, where pointers would not.
    item = {false, ws.plain_.size(), enc.size()};
    ws.plain_.insert(ws.plain_.end(), enc.begin(), enc.end());
    return {};
  }

  static void reset(Workspace& ws) noexcept {
    ws.items_.clear();
    ws.plain_.clear();
  }

  // Second pass: the list, to dest when it fits, else to ws.out_.
  static Placed write(Workspace& ws, std::span<uint8_t> dest) {
    size_t content = 0;
    for (const Item& it : ws.items_) {
      // A viewed block encodes as an RLP list, whose first byte is at least 0xC0, so the
      // single-byte case cannot arise and the prefix is always counted.
      content += it.viewed ? rebuild::PrefixLen(it.len) + it.len
                           : stringItemLen(common::ByteView(ws.plain_).subspan(it.at, it.len));
    }
    const size_t total = rebuild::PrefixLen(content) + content;
    // Even an empty list takes one byte, so an empty dest always sends the output to ws.out_.
    const bool inDest = total <= dest.size();
    // out_ only grows and may be longer than this result, which is why the returned view is cut to
    // total.
    if (!inDest && ws.out_.size() < total) ws.out_.resize(total);
    uint8_t* const start = inDest ? dest.data() : ws.out_.data();
    uint8_t* p = rebuild::WritePrefix(start, content, kListBase);
    for (const Item& it : ws.items_) {
      if (it.viewed) {
        p = rebuild::Write(ws.blocks_[it.at], rebuild::WritePrefix(p, it.len, kStringBase));
      } else {
        p = writeStringItem(p, common::ByteView(ws.plain_).subspan(it.at, it.len));
      }
    }
    // Both passes must agree on every length. Items of 200 and 300 bytes give content (2 + 200) +
    // (3 + 300) = 505 and, with a 3-byte list prefix, a total of 508.
    BLOB_ASSERT(p == start + total);
    return {total, inDest, inDest ? common::ByteView{} : common::ByteView(start, total)};
  }

  // dest is written only by the final write, after every block has decoded, so a blob that fails
  // leaves it untouched.
  static common::Result<Placed> decompress(common::ByteView blob, const dictionary::Store& dictStore, Workspace& ws,
                                           std::span<uint8_t> dest) {
    reset(ws);
    if (GetVersion(blob) == 1) {
      Viewer viewer(ws);
      auto content = v1::DecompressBlobInto(blob, dictStore, common::Flavor::Expander, ws.v1_, &viewer);
      if (!content) return corrupt(content.error());
      // The loop below pairs items_[i] with Blocks[i], which holds only if the viewer was called
      // exactly once per block.
      BLOB_ASSERT(ws.items_.size() == ws.v1_.Blocks.size());
      for (size_t i = 0; i < ws.items_.size(); ++i) {
        if (ws.items_[i].viewed) continue;
        if (auto e = addPlain(ws, ws.v1_.Blocks[i], &v1::DecodeBlockFromUncompressed, ws.items_[i])) {
          return corrupt(e);
        }
      }
      return write(ws, dest);
    }
    auto resp = v0::DecompressBlob(blob, dictStore);
    if (!resp) return corrupt(resp.error());
    // Version 0 has no viewer: every item starts as a default one and addPlain fills it.
    ws.items_.resize(resp->blocks.size());
    for (size_t i = 0; i < ws.items_.size(); ++i) {
      if (auto e = addPlain(ws, resp->blocks[i], &v0::DecodeBlockFromUncompressed, ws.items_[i])) return corrupt(e);
    }
    return write(ws, dest);
  }
};

uint16_t GetVersion(common::ByteView blob) noexcept {
  // 3F FF C1 answers 1; 3F FF 80, or a blob shorter than three bytes, answers 0 and goes to the
  // version 0 decoder.
  return blob.size() >= 3 && blob[0] == 0x3F && blob[1] == 0xFF && (blob[2] & 0xC0) == 0xC0 ? 1 : 0;
}

common::Result<Placed> DecompressBlobTo(common::ByteView blob, const dictionary::Store& dictStore, Workspace& ws,
                                        std::span<uint8_t> dest) {
  return WorkspaceAccess::decompress(blob, dictStore, ws, dest);
}

common::Result<common::ByteView> DecompressBlob(common::ByteView blob, const dictionary::Store& dictStore,
                                                Workspace& ws) {
  // The empty dest forces the result into ws, so the returned view lasts only until the workspace
  // is used again or destroyed.
  auto r = WorkspaceAccess::decompress(blob, dictStore, ws, {});
  if (!r) return r.error();
  return r->View;
}

common::Result<common::Bytes> DecompressBlob(common::ByteView blob, const dictionary::Store& dictStore) {
  Workspace ws;
  auto r = DecompressBlob(blob, dictStore, ws);
  if (!r) return r.error();
  // Copied because the view points into the local workspace, which ends with this call.
  return common::Bytes(r->begin(), r->end());
}

// Uses no workspace and no payload view: each block is decoded to a record and encoded again.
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
