// SPDX-License-Identifier: Apache-2.0
// The inspect document (see inspect.hpp), written member by member with a
// small JSON writer: integers in decimal, strings quoted with the escapes
// JSON requires (quote, backslash, control characters as \u00XX).
#include "blob/inspect.hpp"

#include <fmt/format.h>

#include <optional>
#include <variant>
#include <vector>

#include "blob/dispatch.hpp"
#include "blob/rebuild/decoded_block.hpp"
#include "blob/v0/blob.hpp"
#include "blob/v0/block.hpp"
#include "blob/v1/decode.hpp"
#include "blob/v1/decompress.hpp"
#include "blob/v1/header.hpp"
#include "common/hex.hpp"
#include "lzss/stream.hpp"
#include "packing/packing.hpp"

namespace blob {
namespace {

// Appends members to one JSON text. Opening a container writes its bracket;
// commas are placed by the writer.
class Writer {
 public:
  // A key takes the comma that separates it from the previous member, then sets fresh_ again so
  // that the value after the colon gets none. Each key must be followed by exactly one value or
  // container.
  void key(std::string_view k) {
    comma();
    quote(k);
    out_ += ':';
    fresh_ = true;
  }
  void open(char c) {
    comma();
    out_ += c;
    fresh_ = true;
  }
  void close(char c) {
    out_ += c;
    // The closed container is now an element of its parent, so a sibling after it gets a comma
    // even when the container was empty.
    fresh_ = false;
  }
  void integer(std::integral auto v) {
    comma();
    fmt::format_to(std::back_inserter(out_), "{}", v);
  }
  void string(std::string_view s) {
    comma();
    quote(s);
  }
  void null() {
    comma();
    out_ += "null";
  }
  template <std::integral T>
  void member(std::string_view k, T v) {
    key(k);
    integer(v);
  }
  void member(std::string_view k, std::string_view v) {
    key(k);
    string(v);
  }
  [[nodiscard]] std::string take() && { return std::move(out_); }

 private:
  // Runs before each key or value. fresh_ is true only at the start of the text, after an opening
  // bracket and after a key, and one call uses it up. In {"a":1,"b":2} the key a finds it true,
  // and the key b finds it false and gets the comma.
  void comma() {
    if (!fresh_) out_ += ',';
    fresh_ = false;
  }
  void quote(std::string_view s) {
    out_ += '"';
    for (const char c : s) {
      if (c == '"' || c == '\\') {
        out_ += '\\';
        out_ += c;
      } else if (static_cast<unsigned char>(c) < 0x20) {
        fmt::format_to(std::back_inserter(out_), "\\u{:04x}", static_cast<unsigned>(c));
      } else {
        out_ += c;
      }
    }
    out_ += '"';
  }
  std::string out_;
  bool fresh_ = true;
};

// v1 blobs carry 254 data bits per 32-byte word.
constexpr int kV1PackingSize = 254;

std::string hex0x(common::ByteView b) { return "0x" + common::toHex(b); }

// What the header part reports, for either version. Only the batch table of the blob's own version
// is filled; writeHead relies on the other being empty when it runs both loops without a version
// test.
struct Head {
  uint16_t version = 0;
  std::array<uint8_t, 32> dictChecksum{};
  int64_t headerSize = 0;
  int64_t unpackedSize = 0;
  std::vector<int64_t> batchSizes;             // v1
  std::vector<std::vector<uint32_t>> v0Table;  // v0: block lengths per batch
  bool rawStream = false;
};

common::Result<Head> readHead(common::ByteView blob) {
  Head out;
  out.version = GetVersion(blob);
  if (out.version == 1) {
    auto unpacked = packing::UnpackAlign(blob, kV1PackingSize, false);
    if (!unpacked) return unpacked.error();
    v1::Header h;
    common::ByteReader r(*unpacked);
    auto [headerLen, err] = h.ReadFrom(r);
    if (err) return common::Error::wrap("failed to read blob header: ", err);
    out.dictChecksum = h.DictChecksum;
    out.headerSize = headerLen;
    out.unpackedSize = static_cast<int64_t>(unpacked->size());
    out.batchSizes = std::move(h.BatchSizes);
    // The reader now stands just past the blob header, where the stream begins. A stream header
    // that cannot be read is no failure here: rawStream stays false and streamForm reads
    // "compressed".
    lzss::Header sh;
    if (!sh.ReadFrom(r).err) out.rawStream = sh.NoCompression;
    return out;
  }
  auto payload = v0::UnpackAlign(blob);
  if (!payload) return payload.error();
  v0::Header h;
  common::ByteReader r(*payload);
  auto rc = h.ReadFrom(r);
  if (rc.err) return common::Error::wrap("failed to read blob header: ", rc.err);
  out.dictChecksum = h.DictChecksum;
  out.headerSize = rc.n;
  out.unpackedSize = static_cast<int64_t>(payload->size());
  out.v0Table = std::move(h.table);
  return out;
}

// A v0 table {{100, 200}, {50}} gives contentSize 350, then one batch of size 300 with 2 blocks
// and one of size 50 with 1 block. The 32-bit lengths are added in 64 bits because their sum can
// exceed 32.
void writeHead(Writer& w, const Head& head, size_t packedSize) {
  int64_t content = 0;
  for (const int64_t b : head.batchSizes) content += b;
  for (const auto& batch : head.v0Table) {
    for (const uint32_t len : batch) content += len;
  }
  w.member("version", head.version);
  w.member("dictChecksum", common::toHex(head.dictChecksum));
  w.member("packedSize", packedSize);
  w.member("headerSize", head.headerSize);
  w.member("streamSize", head.unpackedSize - head.headerSize);
  w.member("contentSize", content);
  if (head.version == 1) w.member("streamForm", head.rawStream ? "raw" : "compressed");
  w.key("batches");
  w.open('[');
  for (const int64_t b : head.batchSizes) {
    w.open('{');
    w.member("size", b);
    w.close('}');
  }
  for (const auto& batch : head.v0Table) {
    int64_t size = 0;
    for (const uint32_t len : batch) size += len;
    w.open('{');
    w.member("size", size);
    w.member("blocks", batch.size());
    w.close('}');
  }
  w.close(']');
}

void writeTx(Writer& w, const ethereum::TxData& tx, const ethereum::EthAddress& from) {
  const ethereum::Transaction t(tx);
  w.open('{');
  w.member("type", t.Type());
  w.member("sender", hex0x(from));
  w.key("to");
  // The key is already written, so an absent recipient still needs a value: null.
  if (const auto to = t.To()) {
    w.string(hex0x(*to));
  } else {
    w.null();
  }
  w.member("nonce", t.Nonce());
  w.member("value", t.Value().toDecimal());
  w.member("gasLimit", t.Gas());
  w.member("dataLength", t.Data().size());
  w.close('}');
}

using BlockDecoder = common::Result<rebuild::DecodedBlockData> (*)(common::ByteReader&);

// Each payload has its own reader, so a block that fails to decode does not shift the ones after
// it. decode must belong to the version the payloads came from.
void writeBlocks(Writer& w, const std::vector<common::ByteView>& payloads, BlockDecoder decode) {
  w.key("blocks");
  w.open('[');
  for (const auto& p : payloads) {
    common::ByteReader r(p);
    auto d = decode(r);
    w.open('{');
    w.member("payloadSize", p.size());
    if (!d) {
      w.member("error", d.error().text());
      w.close('}');
      continue;
    }
    w.member("transactions", d->Txs.size());
    w.member("timestamp", d->Timestamp);
    w.member("hash", hex0x(d->BlockHash));
    w.key("txs");
    w.open('[');
    for (size_t i = 0; i < d->Txs.size(); ++i) {
      // A sender missing from Froms is shown as the zero address instead of being read past the
      // end.
      writeTx(w, d->Txs[i], i < d->Froms.size() ? d->Froms[i] : ethereum::EthAddress{});
    }
    w.close(']');
    w.close('}');
  }
  w.close(']');
}

}  // namespace

// The header is read first with or without a store, so its errors are the same in both cases. With
// a store the decompressor then starts again from the packed blob, and an error there discards the
// text written so far.
common::Result<std::string> InspectBlob(common::ByteView blob, const dictionary::Store* store) {
  auto head = readHead(blob);
  if (!head) return head.error();
  Writer w;
  w.open('{');
  writeHead(w, *head, blob.size());
  if (store != nullptr) {
    if (head->version == 1) {
      auto resp = v1::DecompressBlob(blob, *store, common::Flavor::Expander);
      if (!resp) return resp.error();
      // The payloads are views, so resp has to stay alive until the blocks are written.
      writeBlocks(w, resp->Blocks, &v1::DecodeBlockFromUncompressed);
    } else {
      auto resp = v0::DecompressBlob(blob, *store);
      if (!resp) return resp.error();
      writeBlocks(w, resp->blocks, &v0::DecodeBlockFromUncompressed);
    }
  }
  w.close('}');
  return std::move(w).take();
}

}  // namespace blob
