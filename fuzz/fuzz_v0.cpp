// SPDX-License-Identifier: Apache-2.0
// Fuzzes the legacy v0 path: unpacking, header, legacy LZSS decoding, block
// cutting and block decoding. The first input byte picks the mode:
//   even: the rest is a packed blob, decompressed as it is (reaches the
//         unpacking and header checks; the checksum rarely matches);
//   odd:  the rest is a payload; its first 32 bytes are replaced by the
//         checksum of the built-in dictionary and it is packed with the
//         tests' v0 writer, so the
//         header, the legacy stream and every block payload are reached.
// Whatever decompresses has its blocks decoded and rebuilt. Views must stay
// inside the decompressed stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "blob/v0/blob.hpp"
#include "blob/v0/block.hpp"
#include "blob_v0/writer/v0_writer.hpp"
#include "dictionary/checksum.hpp"
#include "dictionary/store.hpp"
#include "ethereum/codec.hpp"

namespace {

constexpr size_t kChecksumSize = 32;

struct Fixture {
  common::Bytes dict;
  common::Hash32 checksum{};
  dictionary::Store store;
};

const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture x;
    // A small dictionary with RLP-like bytes and a few reserved values.
    const char text[] = "\xf8\x6b\x80\x85\x04\xa8\x17\xc8\x00\x82\x52\x08\x94legacy dictionary for fuzzing\xfd\xfe";
    x.dict.assign(text, text + sizeof(text) - 1);
    auto cs = dictionary::Checksum(x.dict, 0);
    if (!cs) std::abort();
    x.checksum = *cs;
    auto s = dictionary::SingletonStore(x.dict, 0);
    if (!s) std::abort();
    x.store = std::move(s).value();
    return x;
  }();
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Fixture& f = fixture();
  const common::ByteView in(data + 1, size - 1);

  common::Bytes blob;
  if (data[0] & 1) {
    common::Bytes payload(in.begin(), in.end());
    const size_t n = std::min(payload.size(), kChecksumSize);
    std::copy_n(f.checksum.begin(), n, payload.begin());
    blob = v0test::PackV0(payload);
  } else {
    blob.assign(in.begin(), in.end());
  }

  auto res = blob::v0::DecompressBlob(blob, f.store);
  if (!res) return 0;
  const common::ByteView all = res->content();
  for (const auto& block : res->blocks) {
    if (block.size() > 0 && (block.data() < all.data() || block.data() + block.size() > all.data() + all.size())) {
      std::abort();
    }
    common::ByteReader r(block);
    auto decoded = blob::v0::DecodeBlockFromUncompressed(r);
    if (!decoded) continue;
    if (decoded->Froms.size() != decoded->Txs.size()) std::abort();
    (void)ethereum::EncodeBlockRlp(decoded->ToStd());
  }
  return 0;
}
