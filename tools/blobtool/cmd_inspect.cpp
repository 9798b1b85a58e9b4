// SPDX-License-Identifier: Apache-2.0
// blobtool inspect: what is inside a blob.
//
// Without a dictionary it prints the header fields: version, dictionary
// checksum, batches (v1) or block table (v0), and the sizes of the packed
// blob, its header and its compressed stream. With dictionaries it also names
// the one whose checksum the header carries, decompresses the blob and lists
// every block with its transaction count, timestamp, hash and payload size.
// Unpacking and header parsing go through the same readers the expander uses
// (readBlobHead in blob_info.hpp), so inspect and decompress never disagree.
#include <fmt/format.h>

#include "blob/v0/blob.hpp"
#include "blob/v0/block.hpp"
#include "blob/v1/decode.hpp"
#include "blob/v1/decompress.hpp"
#include "blob_fill.hpp"
#include "blob_info.hpp"
#include "command.hpp"
#include "common/hex.hpp"
#include "json.hpp"
#include "options.hpp"
#include "output.hpp"

namespace blobtool {
namespace {

constexpr const char* kName = "inspect";

// Which of the given dictionaries the blob needs; empty when none.
std::string matchingDict(const std::vector<std::string>& dicts, const BlobHead& head) {
  for (const auto& path : dicts) {
    auto store = loadStoreFile(path);
    if (store && store->Get(head.dictChecksum, head.version, common::Flavor::Expander)) return path;
  }
  return {};
}

using BlockDecoder = common::Result<blob::rebuild::DecodedBlockData> (*)(common::ByteReader&);

Json blocksJson(const std::vector<common::ByteView>& payloads, BlockDecoder decode) {
  Json out = Json::array();
  for (const auto& p : payloads) {
    common::ByteReader r(p);
    auto d = decode(r);
    Json b = Json::object().set("payloadSize", p.size());
    if (d) {
      b.set("transactions", d->Txs.size())
          .set("timestamp", d->Timestamp)
          .set("hash", "0x" + common::toHex(d->BlockHash));
    } else {
      b.set("error", d.error().text());
    }
    out.push(std::move(b));
  }
  return out;
}

void printBlocks(const Json& blocks) {
  size_t i = 0;
  for (const auto& b : blocks.asArray()) {
    const int64_t size = b.find("payloadSize")->asInt();
    if (const Json* e = b.find("error")) {
      fmt::print("  block {:4}: {} bytes, does not decode: {}\n", i++, size, e->asString());
    } else {
      fmt::print("  block {:4}: {:4} txs, timestamp {}, hash {}, {} bytes\n", i++, b.find("transactions")->asInt(),
                 b.find("timestamp")->asInt(), b.find("hash")->asString(), size);
    }
  }
}

int runInspect(const Args& args) {
  Options opt({"--dict"}, {"--json"});
  if (auto e = opt.parse(args); !e.empty()) return usageError(kName, e);
  if (opt.positional().size() != 1) return usageError(kName, "expected one BLOB (or - for stdin)");
  const std::string name = inputName(opt.positional()[0]);
  auto blob = readInput(opt.positional()[0]);
  if (!blob) return dataError(kName, blob.error().text());
  auto head = readBlobHead(*blob);
  if (!head) return dataError(kName, fmt::format("{}: {}", name, head.error().text()));

  int64_t content = 0;
  size_t nbBlocks = 0;
  Json batches = Json::array();
  if (head->version == 1) {
    for (int64_t b : head->batchSizes) {
      content += b;
      batches.push(Json::object().set("size", b));
    }
  } else {
    for (const auto& batch : head->v0Table) {
      nbBlocks += batch.size();
      int64_t size = 0;
      for (auto len : batch) size += len;
      content += size;
      batches.push(Json::object().set("size", size).set("blocks", batch.size()));
    }
  }
  Json doc = Json::object()
                 .set("file", name)
                 .set("version", head->version)
                 .set("dictChecksum", common::toHex(head->dictChecksum))
                 .set("packedSize", blob->size())
                 .set("headerSize", head->headerSize)
                 .set("streamSize", head->unpackedSize - head->headerSize)
                 .set("contentSize", content);
  if (head->version == 1) doc.set("streamForm", head->rawStream ? "raw" : "compressed");
  doc.set("batches", batches);

  const bool json = opt.has("--json");
  if (!json) {
    fmt::print("version: {}\ndictionary checksum: {}\n", head->version == 1 ? "1" : "0 (legacy)",
               common::toHex(head->dictChecksum));
    fmt::print("sizes: packed {} bytes, header {} bytes, compressed stream {} bytes, content {} bytes\n", blob->size(),
               head->headerSize, head->unpackedSize - head->headerSize, content);
    if (head->version == 1) fmt::print("stream form: {}\n", head->rawStream ? "raw (bypassed)" : "compressed");
    if (head->version == 1) {
      fmt::print("batches: {}\n", head->batchSizes.size());
      for (size_t i = 0; i < head->batchSizes.size(); ++i)
        fmt::print("  batch {:3}: {} bytes\n", i, head->batchSizes[i]);
    } else {
      fmt::print("batches: {}, blocks: {}\n", head->v0Table.size(), nbBlocks);
      for (size_t i = 0; i < head->v0Table.size(); ++i) {
        fmt::print("  batch {:3}: {}\n", i, counted(head->v0Table[i].size(), "block"));
      }
    }
  }
  const auto dicts = opt.all("--dict");
  if (!dicts.empty()) {
    const std::string match = matchingDict(dicts, *head);
    if (match.empty()) {
      std::string given;
      for (const auto& d : dicts) given += (given.empty() ? "" : ", ") + d;
      return dataError(kName, checkDictionary(*head, dictionary::NewStore(), name, given).text());
    }
    auto store = loadStoreFile(match);
    if (!store) return dataError(kName, store.error().text());
    Json blocks;
    if (head->version == 1) {
      auto resp = blob::v1::DecompressBlob(*blob, *store, common::Flavor::Expander);
      if (!resp) return dataError(kName, fmt::format("{}: {}", name, resp.error().text()));
      blocks = blocksJson(resp->Blocks, &blob::v1::DecodeBlockFromUncompressed);
    } else {
      auto resp = blob::v0::DecompressBlob(*blob, *store);
      if (!resp) return dataError(kName, fmt::format("{}: {}", name, resp.error().text()));
      blocks = blocksJson(resp->blocks, &blob::v0::DecodeBlockFromUncompressed);
    }
    doc.set("dictionary", match).set("blocks", blocks);
    if (!json) {
      fmt::print("dictionary: {} matches\nblocks: {}\n", match, blocks.asArray().size());
      printBlocks(blocks);
    }
  }
  if (json) fmt::print("{}\n", doc.dump());
  return kExitOk;
}

const Registrar reg(
    {kName, "show what is inside a blob",
     "usage: blobtool inspect BLOB [--dict FILE]... [--json]\n\n"
     "Prints the version, the dictionary checksum, the batches and the sizes of the\n"
     "blob (- reads it from stdin). With --dict (repeatable) it says which\n"
     "dictionary matches, decompresses the blob and lists every block:\n"
     "transactions, timestamp, hash, payload size. Without a matching dictionary\n"
     "it names the checksum the blob needs.\n\n"
     "  --json              print one JSON document instead of the text\n\n"
     "example:\n"
     "  $ blobtool compress --dict samples/dict.bin --limit 65536 --drop-blob-txs -o out samples/blocks/*.rlp\n"
     "  $ blobtool inspect out/blob-000.bin --dict samples/dict.bin\n",
     runInspect});

}  // namespace
}  // namespace blobtool
