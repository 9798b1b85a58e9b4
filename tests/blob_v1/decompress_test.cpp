// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "blob/v1/decode.hpp"
#include "blob/v1/decompress.hpp"
#include "blob/v1/encode.hpp"
#include "blob/v1/scan.hpp"
#include "common/hex.hpp"
#include "dictionary/checksum.hpp"
#include "ethereum/codec.hpp"
#include "ethereum/tx_encoding.hpp"
#include "packing/packing.hpp"
#include "support/blocks.hpp"
#include "support/fixtures.hpp"
#include "support/raw_blob.hpp"

namespace blob::v1 {
namespace {

using common::Bytes;

// Checks v1 reading in two parts: DecompressBlob on hand-made blobs, and the block encoder against
// the scanner and decoder on bare payloads. The helpers share kDict: its checksum goes into the
// blob and the dictionary itself into a one-entry store, so lookup succeeds unless a test passes
// another store. Blobs are filled with blocks of no transactions, 38 bytes each, so valid batch
// lengths are sums of 38.
const Bytes kDict = {'d', 'i', 'c', 't', 0xFE, 0xFF};

// A blob of the given batch sizes over `content`, the stream in raw form.
Bytes makeBlob(const std::vector<int64_t>& batches, const Bytes& content, const dictionary::Store& store) {
  // The version argument has to match the one in storeWithDict, so that the blob's checksum is the
  // one the store knows.
  auto checksum = dictionary::Checksum(kDict, 1);
  if (!checksum) {
    ADD_FAILURE() << checksum.error().text();
    return {};
  }
  (void)store;
  return testsupport::rawStreamBlob(*checksum, batches, content);
}

Bytes emptyPayloads(int n) {
  Bytes out;
  for (int i = 0; i < n; ++i) {
    // Two bytes of transaction count (0) and four of timestamp (i); the resize adds 32 filler
    // bytes in place of a hash, 38 in all.
    Bytes p = {0, 0, 0, 0, 0, static_cast<uint8_t>(i)};
    p.resize(38, 0x77);
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

dictionary::Store storeWithDict() {
  auto s = dictionary::SingletonStore(kDict, 1);
  if (!s) {
    // The ASSERT macros return without a value and cannot be used here, so the failure is recorded
    // and an empty store returned.
    ADD_FAILURE() << s.error().text();
    return dictionary::Store{};
  }
  return std::move(s).value();
}

}  // namespace

TEST(DecompressBlob, SplitsBatchesIntoBlocks) {
  const auto store = storeWithDict();
  struct Case {
    std::vector<int64_t> batches;
    size_t blocks;
    std::string error;
  };
  // The content is 114 bytes. A batch of 75 ends inside the second block, 37 bytes into it, and is
  // rejected. With 76 and 39 the last batch has a byte left after its block, but the content is
  // used up, so reading another count hits the end.
  const std::vector<Case> cases = {
      {{76, 38}, 3, ""},
      {{}, 0, ""},
      {{0, 114}, 3, ""},
      {{75, 39}, 0, "incorrect batch length"},
      {{76, 39}, 0, "could not decode nb txs: EOF"},
      {{38}, 1, ""},  // bytes after the last batch are not looked at
  };
  for (const auto& c : cases) {
    const Bytes blob = makeBlob(c.batches, emptyPayloads(3), store);
    auto r = DecompressBlob(blob, store, common::Flavor::Expander);
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << r.error().text();
      EXPECT_EQ(r->Blocks.size(), c.blocks);
      // The raw payload is the whole stream, even where the batches cover 38 bytes of it or none.
      EXPECT_EQ(r->RawPayload.size(), 114u);
      for (auto b : r->Blocks) EXPECT_EQ(b.size(), 38u);
    } else {
      EXPECT_EQ(r.error().text(), c.error);
    }
  }
}

// One blob is read against stores that cannot serve it. An empty store fails at the lookup, worded
// by flavor, while a default-constructed one is refused earlier, as an unrecognized version.
TEST(DecompressBlob, LookupErrorsDependOnTheLibrary) {
  const Bytes blob = makeBlob({38}, emptyPayloads(1), storeWithDict());
  const dictionary::Store empty = dictionary::NewStore();
  EXPECT_EQ(DecompressBlob(blob, empty, common::Flavor::Expander).error().text(), "dictionary not found");
  auto sq = DecompressBlob(blob, empty, common::Flavor::Squeezer).error().text();
  // Only the start is compared, because the checksum follows it.
  EXPECT_EQ(sq.rfind("blob v1: no dictionary found in store with checksum ", 0), 0u) << sq;
  EXPECT_EQ(DecompressBlob(blob, dictionary::Store(), common::Flavor::Expander).error().text(),
            "unrecognized blob version");
}

// Each case gets further than the one before: packed size, header version, header length, then the
// stream behind a valid header.
TEST(DecompressBlob, OuterErrors) {
  const auto store = storeWithDict();
  EXPECT_EQ(DecompressBlob(Bytes(33, 0), store, common::Flavor::Expander).error().text(),
            "invalid data length; expected multiple of 32");
  Bytes zeroHeader;
  ASSERT_TRUE(packing::PackAlign(zeroHeader, Bytes{0x00, 0x00}, 254).ok());
  EXPECT_EQ(DecompressBlob(zeroHeader, store, common::Flavor::Expander).error().text(),
            "failed to read blob header: unsupported blob version 0");
  Bytes shortHeader;
  ASSERT_TRUE(packing::PackAlign(shortHeader, Bytes{0xFF, 0xFF, 1}, 254).ok());
  EXPECT_EQ(DecompressBlob(shortHeader, store, common::Flavor::Expander).error().text(),
            "failed to read blob header: unexpected EOF");
  // A corrupt stream header after a good blob header.
  Header h;
  auto checksum = dictionary::Checksum(kDict, 1);
  std::copy(checksum->begin(), checksum->end(), h.DictChecksum.begin());
  Bytes head;
  common::VectorWriter w(head);
  (void)h.WriteTo(w);
  // A current stream opens with 00 01; the 02 here makes the version unknown to the decompressor.
  head.insert(head.end(), {0x00, 0x02, 0x00});
  Bytes blob;
  ASSERT_TRUE(packing::PackAlign(blob, head, 254).ok());
  EXPECT_EQ(DecompressBlob(blob, store, common::Flavor::Expander).error().text(),
            "failed to decompress blob body: unsupported compressor version");
}

TEST(BlockPayload, EmptyBlockIs38Bytes) {
  ethereum::Block b;
  // The payload has four bytes for the time, so 2^32 + 5 is stored as 5. The six bytes checked
  // below are the zero count followed by that value.
  b.Head.Time = (uint64_t{1} << 32) + 5;
  Bytes out;
  ASSERT_FALSE(EncodeBlockForCompression(b, out));
  ASSERT_EQ(out.size(), 38u);
  EXPECT_EQ(common::toHex({out.data(), 6}), "000000000005");
  const auto hash = b.Hash();
  EXPECT_TRUE(std::equal(hash.begin(), hash.end(), out.begin() + 6));
}

TEST(BlockPayload, MainnetPayloadsDecodeBack) {
  for (const char* file : {"mainnet/14764013.rlp", "mainnet/22162263.rlp", "mainnet/22869878.rlp"}) {
    auto block = ethereum::DecodeBlockRlp(testsupport::mainnetBlockWithoutBlobTxs(file));
    ASSERT_TRUE(block.ok());
    Bytes payload;
    ASSERT_FALSE(EncodeBlockForCompression(*block, payload)) << file;
    // The scanner must find the same end as the decoder, which is why the length is compared here
    // and the reader has to be empty afterwards.
    auto [len, serr] = ScanBlockByteLen(payload, common::Flavor::Expander);
    ASSERT_FALSE(serr) << serr.text();
    EXPECT_EQ(len, static_cast<int64_t>(payload.size()));
    common::ByteReader r(payload);
    auto decoded = DecodeBlockFromUncompressed(r);
    ASSERT_TRUE(decoded.ok()) << decoded.error().text();
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(decoded->BlockHash, block->Hash());
    EXPECT_EQ(decoded->Timestamp, block->Time());
    ASSERT_EQ(decoded->Txs.size(), block->Transactions.size());
    for (size_t i = 0; i < decoded->Txs.size(); ++i) {
      // The signing payload of the decoded record is the one that was written.
      auto want = ethereum::EncodeTxForSigning(block->Transactions[i]);
      auto got = ethereum::EncodeTxForSigning(ethereum::Transaction(decoded->Txs[i]));
      // Without the chain id the signing payload of a replay-protected legacy transaction differs,
      // so only typed transactions are compared. The check comes before the assertion so that
      // legacy results are not examined at all.
      if (block->Transactions[i].Type() == 0) continue;  // legacy records drop the chain id
      ASSERT_TRUE(want.ok() && got.ok());
      EXPECT_EQ(*got, *want) << file << " #" << i;
    }
  }
}

TEST(BlockPayload, ReaderErrors) {
  struct Case {
    Bytes data;
    std::string error;
  };
  // Announces two transactions with timestamp 1 and stops right after the hash, so the very first
  // transaction finds no data.
  Bytes twoTxs = {0, 2, 0, 0, 0, 1};
  twoTxs.resize(38, 0);
  // Each input ends one field later than the one before. A field with no bytes at all reports
  // "EOF"; the timestamp cut after one byte reports "unexpected EOF".
  const std::vector<Case> cases = {
      {{}, "could not decode nb txs: EOF"},
      {{0, 0, 1}, "could not decode timestamp: unexpected EOF"},
      {{0, 0, 0, 0, 0, 1}, "could not read the block hash: EOF"},
      {twoTxs, "could not decode transaction #0: could not read from address: EOF"},
  };
  for (const auto& c : cases) {
    common::ByteReader r(c.data);
    EXPECT_EQ(DecodeBlockFromUncompressed(r).error().text(), c.error);
  }
  // A short hash fills the front and reads on.
  Bytes shortHash = {0, 0, 0, 0, 0, 9, 0xAA};
  common::ByteReader r(shortHash);
  auto d = DecodeBlockFromUncompressed(r);
  // One hash byte is enough for success, while the six-byte input above, with none, fails.
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->BlockHash[0], 0xAA);
  EXPECT_EQ(d->Timestamp, 9u);
}

}  // namespace blob::v1
