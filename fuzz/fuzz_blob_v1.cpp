// SPDX-License-Identifier: Apache-2.0
// Fuzzes the v1 read path: unpacking, header, dictionary lookup, LZSS stream
// decoding, cutting the content into block payloads, decoding every payload
// and rebuilding it as a standard block.
//
// Random bytes rarely survive unpacking and the checksum lookup, so the first
// input byte picks how much of the blob the target builds itself:
//   mode 0: the rest is a packed blob, decompressed as it is;
//   mode 1: the rest is the unpacked blob; the version word and the test
//           dictionary's checksum are written over its first 34 bytes and it
//           is packed (reaches the batch table and the stream decoder);
//   mode 2: the rest is a compressed LZSS body;
//   mode 3: the rest is a raw (stored) body, i.e. block payloads as they are.
// In modes 2 and 3 the target writes the stream header and a blob header
// whose batch table covers the decoded content: the high bits of a control
// byte give the number of batches (1..4), two bytes for each batch but the
// last give its size (modulo what is left of the content), the last batch
// takes the rest, and the low bits of the control byte nudge it by one byte
// either way, so both the matching and the "incorrect batch length" paths
// are reached. Everything is packed at 254 bits per word.
//
// Whatever decompresses must keep its block views inside the content; every
// block is decoded and rebuilt. The dispatcher's in-place writer (one
// Workspace reused across inputs) must give the record path's bytes or its
// error text, for every input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "blob/dispatch.hpp"
#include "blob/v1/decode.hpp"
#include "blob/v1/decompress.hpp"
#include "blob/v1/header.hpp"
#include "common/file.hpp"
#include "common/flavor.hpp"
#include "dictionary/checksum.hpp"
#include "dictionary/store.hpp"
#include "ethereum/codec.hpp"
#include "lzss/stream.hpp"
#include "packing/packing.hpp"

namespace {

constexpr int kPackingSize = 254;
constexpr size_t kChecksumEnd = 34;  // version word + checksum
constexpr size_t kMaxBatches = 4;

struct Fixture {
  common::Bytes dict;
  common::Hash32 checksum{};
  dictionary::Store store;
};

const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture x;
    auto file = common::readFile(std::string(BLOB_FIXTURES_DIR) + "/dict/dict.bin");
    if (!file) std::abort();
    x.dict = std::move(file).value();
    auto cs = dictionary::Checksum(x.dict, 1);
    if (!cs) std::abort();
    x.checksum = *cs;
    auto s = dictionary::SingletonStore(x.dict, 1);
    if (!s) std::abort();
    x.store = std::move(s).value();
    return x;
  }();
  return f;
}

common::Bytes pack(common::ByteView unpacked) {
  common::Bytes out;
  if (!packing::PackAlign(out, unpacked, kPackingSize)) std::abort();
  return out;
}

// Header + stream for a body (modes 2 and 3); `in` starts at the control byte.
common::Bytes buildBlob(common::ByteView in, bool raw) {
  const Fixture& f = fixture();
  if (in.empty()) return {};
  const uint8_t control = in[0];
  const size_t nbBatches = 1 + (control >> 4) % kMaxBatches;
  in = in.subspan(1);
  const size_t cutBytes = std::min(in.size(), 2 * (nbBatches - 1));
  const common::ByteView cuts = in.first(cutBytes);
  const common::ByteView body = in.subspan(cutBytes);

  common::Bytes stream = {0, static_cast<uint8_t>(lzss::kVersion), static_cast<uint8_t>(raw ? 1 : 0)};
  stream.insert(stream.end(), body.begin(), body.end());
  int64_t total = static_cast<int64_t>(body.size());
  if (!raw) {
    auto content = lzss::Decompress(stream, f.dict);
    total = content ? static_cast<int64_t>(content->size()) : 0;
  }

  blob::v1::Header h;
  std::copy(f.checksum.begin(), f.checksum.end(), h.DictChecksum.begin());
  int64_t used = 0;
  for (size_t i = 0; i + 1 < nbBatches; ++i) {
    int64_t size = 0;
    if (2 * i + 1 < cuts.size()) size = (int64_t{cuts[2 * i]} << 8 | cuts[2 * i + 1]) % (total - used + 1);
    h.BatchSizes.push_back(size);
    used += size;
  }
  static constexpr int64_t kNudge[4] = {0, 0, 1, -1};
  h.BatchSizes.push_back(std::max<int64_t>(0, total - used + kNudge[control & 3]));

  common::Bytes unpacked;
  common::VectorWriter w(unpacked);
  if (auto [n, e] = h.WriteTo(w); e) std::abort();
  unpacked.insert(unpacked.end(), stream.begin(), stream.end());
  return pack(unpacked);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Fixture& f = fixture();
  const common::ByteView in(data + 1, size - 1);

  common::Bytes blob;
  switch (data[0] & 3) {
    case 0: blob.assign(in.begin(), in.end()); break;
    case 1: {
      common::Bytes unpacked(in.begin(), in.end());
      if (unpacked.size() < kChecksumEnd) unpacked.resize(kChecksumEnd);
      unpacked[0] = 0xFF;
      unpacked[1] = 0xFF;
      std::copy(f.checksum.begin(), f.checksum.end(), unpacked.begin() + 2);
      blob = pack(unpacked);
      break;
    }
    default: blob = buildBlob(in, (data[0] & 3) == 3); break;
  }

  static blob::Workspace ws;
  auto plain = blob::DecompressBlobPlain(blob, f.store);
  auto fast = blob::DecompressBlob(blob, f.store, ws);
  if (plain.ok() != fast.ok()) std::abort();
  if (plain.ok() && !std::equal(plain->begin(), plain->end(), fast->begin(), fast->end())) std::abort();
  if (!plain.ok() && plain.error().text() != fast.error().text()) std::abort();

  auto res = blob::v1::DecompressBlob(blob, f.store, common::Flavor::Expander);
  if (!res) return 0;
  const common::ByteView all = res->RawPayload;
  for (const common::ByteView block : res->Blocks) {
    if (!block.empty() && (block.data() < all.data() || block.data() + block.size() > all.data() + all.size())) {
      std::abort();
    }
    common::ByteReader r(block);
    auto decoded = blob::v1::DecodeBlockFromUncompressed(r);
    if (!decoded) continue;
    if (decoded->Froms.size() != decoded->Txs.size()) std::abort();
    (void)ethereum::EncodeBlockRlp(decoded->ToStd());
  }
  return 0;
}
