// blobtool inspect: what is inside a blob.
//
// Without a dictionary it shows what the blob says about itself: version,
// dictionary checksum, batches (v1) or block table (v0), and the sizes of the
// packed blob, its header and its compressed stream. With dictionaries it also
// says which one matches, decompresses the blob and lists every block with its
// transaction count, timestamp, hash and payload size.
#include <fmt/format.h>

#include "blob/dispatch.hpp"
#include "blob/v0/blob.hpp"
#include "blob/v0/block.hpp"
#include "blob/v1/decompress.hpp"
#include "blob/v1/encode.hpp"
#include "blob_fill.hpp"
#include "command.hpp"
#include "common/file.hpp"
#include "common/hex.hpp"
#include "dictionary/checksum.hpp"
#include "encode/packing.hpp"
#include "options.hpp"

namespace blobtool {
namespace {

// Which of the given dictionaries has this checksum for the version (or its
// augmented form, for v1); empty when none.
std::string matchingDict(const std::vector<std::string>& dicts, common::ByteView checksum, uint16_t version) {
  // Each path gets a store of its own, so a hit tells which file it came from; one store holding
  // all of them could not. The first match in the order given wins. A path whose store does not
  // load is passed over like one that does not match.
  for (const auto& path : dicts) {
    auto store = loadStore({path});
    if (store && store->Get(checksum, version, common::Flavor::Expander)) return path;
  }
  return {};
}

// The version-specific part is the decode function passed in, so both blob versions share this
// loop. Each payload gets a fresh reader, because decoding advances the reader it is handed.
void printBlocks(const std::vector<common::ByteView>& payloads,
                 common::Result<blob::rebuild::DecodedBlockData> (*decode)(common::ByteReader&)) {
  for (size_t i = 0; i < payloads.size(); ++i) {
    common::ByteReader r(payloads[i]);
    auto d = decode(r);
    if (!d) {
      // A block that does not decode still takes up its index and its line, so the numbers below
      // it stay the positions in the blob. The command goes on and its exit code does not change.
      fmt::print("  block {:4}: {} bytes, does not decode: {}\n", i, payloads[i].size(), d.error().text());
      continue;
    }
    fmt::print("  block {:4}: {:4} txs, timestamp {}, hash 0x{}, {} bytes\n", i, d->Txs.size(), d->Timestamp,
               common::toHex(d->BlockHash), payloads[i].size());
  }
}

// Prints what the header tells first and turns to the dictionaries last, so a failure there still
// leaves the header's facts on the screen.
int inspectV1(common::ByteView blob, const std::vector<std::string>& dicts) {
  auto unpacked = encode::UnpackAlign(blob, 254, false);
  if (!unpacked) return dataError("inspect", unpacked.error().text());
  blob::v1::Header h;
  common::ByteReader r(*unpacked);
  auto [headerLen, err] = h.ReadFrom(r);
  if (err) return dataError("inspect", "failed to read blob header: " + err.text());
  fmt::print("version: 1\ndictionary checksum: {}\n", common::toHex(h.DictChecksum));
  int64_t content = 0;
  // The content size is the sum of the batch sizes the header states. It is known before any
  // decompression and is not measured against the stream.
  for (int64_t b : h.BatchSizes) content += b;
  fmt::print("sizes: packed {} bytes, header {} bytes, compressed stream {} bytes, content {} bytes\n", blob.size(),
             headerLen, static_cast<int64_t>(unpacked->size()) - headerLen, content);
  // The compressed stream begins right after the header, so the header's length doubles as the
  // stream's offset in the unpacked bytes.
  const size_t streamAt = static_cast<size_t>(headerLen);
  // The third stream byte tells the form, so three bytes must be there before it is read. With a
  // 40-byte header that is index 42, which needs at least 43 unpacked bytes; a shorter blob gets
  // no such line.
  if (streamAt + 3 <= unpacked->size()) {
    fmt::print("stream form: {}\n", (*unpacked)[streamAt + 2] == 1 ? "raw (bypassed)" : "compressed");
  }
  fmt::print("batches: {}\n", h.BatchSizes.size());
  for (size_t i = 0; i < h.BatchSizes.size(); ++i) fmt::print("  batch {:3}: {} bytes\n", i, h.BatchSizes[i]);
  // Without dictionaries the header is the whole answer and counts as success. Once some are
  // given, finding no match is a data error.
  if (dicts.empty()) return kExitOk;
  const std::string match = matchingDict(dicts, h.DictChecksum, 1);
  if (match.empty()) return dataError("inspect", "none of the given dictionaries has the blob's checksum");
  fmt::print("dictionary: {} matches\n", match);
  // matchingDict returns only the path, and its store ended with the loop there, so the file is
  // loaded again.
  auto store = loadStore({match});
  // DecompressBlob is given the packed blob and not the bytes unpacked above, which serve the
  // header printout only.
  auto resp = blob::v1::DecompressBlob(blob, *store, common::Flavor::Expander);
  if (!resp) return dataError("inspect", resp.error().text());
  fmt::print("blocks: {}\n", resp->Blocks.size());
  printBlocks(resp->Blocks, &blob::v1::DecodeBlockFromUncompressed);
  return kExitOk;
}

// Follows the same course as inspectV1, but this header has a table entry for each block. The
// block count is therefore known without a dictionary, while inspectV1 learns it only by
// decompressing.
int inspectV0(common::ByteView blob, const std::vector<std::string>& dicts) {
  auto payload = blob::v0::UnpackAlign(blob);
  if (!payload) return dataError("inspect", payload.error().text());
  blob::v0::Header h;
  common::ByteReader r(*payload);
  auto rc = h.ReadFrom(r);
  if (rc.err) return dataError("inspect", "failed to read blob header: " + rc.err.text());
  fmt::print("version: 0 (legacy)\ndictionary checksum: {}\n", common::toHex(h.DictChecksum));
  size_t blocks = 0;
  int64_t content = 0;
  for (const auto& batch : h.table) {
    // The table has one inner list per batch, holding the lengths of its blocks. A table of {100,
    // 200} and {50} gives 3 blocks and 350 bytes of content.
    blocks += batch.size();
    for (auto len : batch) content += len;
  }
  fmt::print("sizes: packed {} bytes, header {} bytes, compressed stream {} bytes, content {} bytes\n", blob.size(),
             rc.n, static_cast<int64_t>(payload->size()) - rc.n, content);
  fmt::print("batches: {}, blocks: {}\n", h.table.size(), blocks);
  for (size_t i = 0; i < h.table.size(); ++i) fmt::print("  batch {:3}: {} blocks\n", i, h.table[i].size());
  if (dicts.empty()) return kExitOk;
  const std::string match = matchingDict(dicts, h.DictChecksum, 0);
  if (match.empty()) return dataError("inspect", "none of the given dictionaries has the blob's checksum");
  fmt::print("dictionary: {} matches\n", match);
  auto store = loadStore({match});
  auto resp = blob::v0::DecompressBlob(blob, *store);
  if (!resp) return dataError("inspect", resp.error().text());
  printBlocks(resp->blocks, &blob::v0::DecodeBlockFromUncompressed);
  return kExitOk;
}

int runInspect(const Args& args) {
  Options opt({"--dict"}, {});
  if (auto e = opt.parse(args); !e.empty()) return usageError("inspect", e);
  if (opt.positional().size() != 1) return usageError("inspect", "expected one BLOB");
  auto blob = common::readFile(opt.positional()[0]);
  if (!blob) return dataError("inspect", blob.error().text());
  // Every version other than 1 goes to inspectV0, so bytes that are no blob at all are reported by
  // its unpacking or header errors.
  return blob::GetVersion(*blob) == 1 ? inspectV1(*blob, opt.all("--dict")) : inspectV0(*blob, opt.all("--dict"));
}

const Registrar reg({"inspect", "show what is inside a blob",
                     "usage: blobtool inspect BLOB [--dict FILE]...\n\n"
                     "Prints the version, the dictionary checksum, the batches and the sizes of the\n"
                     "blob. With --dict (repeatable) it says which dictionary matches, decompresses\n"
                     "the blob and lists every block: transactions, timestamp, hash, payload size.\n\n"
                     "example:\n  blobtool inspect out/blob-000.bin --dict samples/dict.bin\n",
                     runInspect});

}  // namespace
}  // namespace blobtool
