// SPDX-License-Identifier: Apache-2.0
// blobtool inspect: what is inside a blob.
//
// Without a dictionary it prints the header fields: version, dictionary
// checksum, batches (v1) or block table (v0), and the sizes of the packed
// blob, its header and its compressed stream. With dictionaries it also names
// the one whose checksum the header carries, decompresses the blob and lists
// every block with its transaction count, timestamp, hash and payload size
// (--json adds each transaction: type, sender, recipient, nonce, value, gas
// limit, data length). Both forms come from the library's inspect document
// (blob/inspect.hpp), the decompressor's own reading of the blob, so inspect
// and decompress never disagree.
#include <algorithm>

#include <fmt/format.h>

#include "blob/inspect.hpp"
#include "blob_fill.hpp"
#include "blob_forms.hpp"
#include "blob_info.hpp"
#include "command.hpp"
#include "json.hpp"
#include "manifest.hpp"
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

// The library's inspect document of the blob, parsed.
common::Result<Json> document(common::ByteView bytes, const dictionary::Store* store) {
  auto text = blob::InspectBlob(bytes, store);
  if (!text) return text.error();
  return Json::parse(*text);
}

int64_t intOf(const Json& o, std::string_view key) {
  const Json* v = o.find(key);
  return v != nullptr && v->isInt() ? v->asInt() : 0;
}
std::string stringOf(const Json& o, std::string_view key) {
  const Json* v = o.find(key);
  return v != nullptr && v->isString() ? v->asString() : std::string();
}

// The text form of the document's header part.
void printHead(const Json& doc) {
  const bool v1 = intOf(doc, "version") == 1;
  fmt::print("version: {}\ndictionary checksum: {}\n", v1 ? "1" : "0 (legacy)", stringOf(doc, "dictChecksum"));
  fmt::print("sizes: packed {} bytes, header {} bytes, compressed stream {} bytes, content {} bytes\n",
             intOf(doc, "packedSize"), intOf(doc, "headerSize"), intOf(doc, "streamSize"), intOf(doc, "contentSize"));
  const Json::Array& batches = doc.find("batches")->asArray();
  if (v1) {
    fmt::print("stream form: {}\n", stringOf(doc, "streamForm") == "raw" ? "raw (bypassed)" : "compressed");
    fmt::print("batches: {}\n", batches.size());
    for (size_t i = 0; i < batches.size(); ++i) fmt::print("  batch {:3}: {} bytes\n", i, intOf(batches[i], "size"));
  } else {
    int64_t nbBlocks = 0;
    for (const auto& b : batches) nbBlocks += intOf(b, "blocks");
    fmt::print("batches: {}, blocks: {}\n", batches.size(), nbBlocks);
    for (size_t i = 0; i < batches.size(); ++i) {
      fmt::print("  batch {:3}: {}\n", i, counted(static_cast<uint64_t>(intOf(batches[i], "blocks")), "block"));
    }
  }
}

void printBlocks(const Json& blocks) {
  size_t i = 0;
  for (const auto& b : blocks.asArray()) {
    const int64_t size = intOf(b, "payloadSize");
    if (const Json* e = b.find("error")) {
      fmt::print("  block {:4}: {} bytes, does not decode: {}\n", i++, size, e->asString());
    } else {
      fmt::print("  block {:4}: {:4} txs, timestamp {}, hash {}, {} bytes\n", i++, intOf(b, "transactions"),
                 intOf(b, "timestamp"), stringOf(b, "hash"), size);
    }
  }
}

// One blob's document as printed (the file's name, then the library's
// document, with the matching dictionary's path before its blocks), its text
// form printed on the way unless json.
common::Result<Json> inspectOne(const HeldBlob& held, const std::vector<std::string>& dicts, bool json) {
  const std::string& name = held.name;
  auto head = readBlobHead(held.bytes);
  if (!head) return common::errorf("{}: {}", name, head.error().text());
  auto headDoc = document(held.bytes, nullptr);
  if (!headDoc) return common::errorf("{}: {}", name, headDoc.error().text());
  Json doc = Json::object().set("file", name);
  for (const auto& [key, value] : headDoc->asObject()) doc.set(key, value);
  if (!json) printHead(*headDoc);
  if (dicts.empty()) return doc;
  const std::string match = matchingDict(dicts, *head);
  if (match.empty()) {
    std::string given;
    for (const auto& d : dicts) given += (given.empty() ? "" : ", ") + d;
    return checkDictionary(*head, dictionary::NewStore(), name, given);
  }
  auto store = loadStoreFile(match);
  if (!store) return store.error();
  auto full = document(held.bytes, &*store);
  if (!full) return common::errorf("{}: {}", name, full.error().text());
  const Json& blocks = *full->find("blocks");
  doc.set("dictionary", match).set("blocks", blocks);
  if (!json) {
    fmt::print("dictionary: {} matches\nblocks: {}\n", match, blocks.asArray().size());
    printBlocks(blocks);
  }
  return doc;
}

int runInspect(const Args& args) {
  Options opt({"--dict"}, {"--json"});
  if (auto e = opt.parse(args); !e.empty()) return usageError(kName, e);
  const auto& files = opt.positional();
  if (files.empty()) return usageError(kName, "expected one BLOB or folder (or - for stdin), or the blobs of a unit");
  // A folder stands for the blobs its manifest lists, each checked against its SHA-256 first;
  // several files are the blobs of one unit, in order.
  auto inputs =
      blobInputs(files, files.size() > 1 ? static_cast<int>(std::min<size_t>(files.size(), 64)) : 0, "inspect");
  if (!inputs) return dataError(kName, inputs.error().text());
  std::vector<HeldBlob> held;
  for (const auto& in : *inputs) {
    auto bytes = readBlobInput(in);
    if (!bytes) return dataError(kName, bytes.error().text());
    auto some = heldBlobs(std::move(bytes).value(), inputName(in.path));
    if (!some) return dataError(kName, some.error().text());
    for (auto& h : *some) held.push_back(std::move(h));
  }
  const bool json = opt.has("--json");
  // Several blobs (a folder, a sidecar): one section (text) or one array entry (JSON) per blob.
  const bool several = held.size() != 1 || !(*inputs)[0].sha256.empty();
  Json docs = Json::array();
  for (size_t i = 0; i < held.size(); ++i) {
    if (several && !json) fmt::print("{}== {}\n", i == 0 ? "" : "\n", held[i].name);
    auto doc = inspectOne(held[i], opt.all("--dict"), json);
    if (!doc) return dataError(kName, doc.error().text());
    docs.push(std::move(doc).value());
  }
  if (json) fmt::print("{}\n", several ? docs.dump() : docs.asArray().front().dump());
  return kExitOk;
}

const Registrar reg(
    {kName, "show what is inside a blob",
     "usage: blobtool inspect BLOB|DIR [--dict FILE]... [--json]\n"
     "       blobtool inspect BLOB-0 BLOB-1 ... [--dict FILE]... [--json]\n\n"
     "Prints the version, the dictionary checksum, the batches and the sizes of the\n"
     "blob (- reads it from stdin). BLOB holds the raw blob, its hex (0x...), or a\n"
     "beacon API blob sidecar document ({\"data\": [{\"blob\": \"0x...\"}]}); a folder\n"
     "stands for the blobs its manifest.json lists, each checked against its\n"
     "SHA-256 first. Several blobs are shown one after another (--json: a list of\n"
     "documents). With --dict (repeatable) it says which\n"
     "dictionary matches, decompresses the blob and lists every block:\n"
     "transactions, timestamp, hash, payload size. Without a matching dictionary\n"
     "it names the checksum the blob needs. Several BLOBs are the EIP-4844 blobs of\n"
     "one unit (compress --blobs-per-unit), in order: the blob they carry is shown.\n\n"
     "  --json              print one JSON document instead of the text\n\n"
     "example:\n"
     "  $ blobtool compress --dict samples/dict.bin --limit 65536 --drop-blob-txs -f -o out samples/blocks/*.rlp\n"
     "  $ blobtool inspect out/blob-000.bin --dict samples/dict.bin\n",
     runInspect});

}  // namespace
}  // namespace blobtool
