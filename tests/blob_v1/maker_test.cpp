// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "blob/v1/blob_maker.hpp"
#include "blob/v1/decompress.hpp"
#include "blob/v1/encode.hpp"
#include "blob/v1/scan.hpp"
#include "common/file.hpp"
#include "ethereum/codec.hpp"
#include "packing/packing.hpp"
#include "payloads.hpp"
#include "support/blocks.hpp"
#include "support/fixtures.hpp"

namespace blob::v1 {

// Flips the lowest bit of one byte of the stored blob in place, bypassing Write, so that a test
// can give Bytes() a corrupted blob to find.
struct BlobMakerTestAccess {
  static void damage(BlobMaker& bm, size_t at) { (*bm.currentBlob)[at] ^= 0x01; }
};

namespace {

using common::Bytes;
using common::ByteView;

// The static is set on the first call, so the returned reference stays valid for the whole run.
const std::string& dictPath() {
  static const std::string p = testsupport::fixturePath("dict/dict.bin");
  return p;
}

// A maker that cannot be built is recorded as a test failure and comes back as null.
std::unique_ptr<BlobMaker> newMaker(int64_t limit) {
  auto bm = BlobMaker::NewBlobMaker(limit, dictPath());
  EXPECT_TRUE(bm.ok()) << bm.error().text();
  return bm ? std::move(bm).value() : nullptr;
}

// The payload of such a block is 38 bytes; the batch sizes expected further down are multiples of
// it.
Bytes emptyBlock(uint64_t time) { return testsupport::blockRlp(time, time, {}); }

using payloads::payloadOf;

// The payloads a blob decompresses to, through the maker's own dictionary.
std::vector<Bytes> blocksOf(const BlobMaker& bm, ByteView blob) {
  auto store = dictionary::SingletonStore(Bytes(bm.Dict().begin(), bm.Dict().end()), 1);
  if (!store) {
    ADD_FAILURE() << store.error().text();
    return {};
  }
  auto resp = DecompressBlob(blob, *store, common::Flavor::Squeezer);
  EXPECT_TRUE(resp.ok()) << resp.error().text();
  std::vector<Bytes> out;
  if (resp) {
    // Copied out because resp ends with this function, while callers compare the payloads later.
    for (auto b : resp->Blocks) out.emplace_back(b.begin(), b.end());
  }
  return out;
}

// Takes an owning snapshot, so that a state saved before a call can be compared with the state
// after it.
Bytes copyOf(ByteView b) { return Bytes(b.begin(), b.end()); }

}  // namespace

TEST(BlobMaker, NewMakerIsEmpty) {
  auto bm = newMaker(131072);
  ASSERT_TRUE(bm);
  EXPECT_EQ(bm->Len(), 0);
  auto b = bm->Bytes();
  ASSERT_TRUE(b.ok());
  // An empty maker succeeds with zero bytes; having nothing to hand out is not a failed
  // self-check.
  EXPECT_TRUE(b->empty());
  EXPECT_EQ(BlobMaker::NewBlobMaker(1000, "/no/such/dict").error().text(),
            "open /no/such/dict: no such file or directory");
}

TEST(BlobMaker, BatchesSplitAsWritten) {
  auto bm = newMaker(131072);
  ASSERT_TRUE(bm);
  for (uint64_t t : {1, 2}) ASSERT_TRUE(*bm->Write(emptyBlock(t), false));
  bm->StartNewBatch();
  // The second call finds the batch already closed and must not add an empty one.
  bm->StartNewBatch();
  ASSERT_TRUE(*bm->Write(emptyBlock(3), false));
  // Only closed batches are listed here: 2 * 38 = 76. Block 3 is still open and appears as the
  // entry 38 once the blob is read back.
  EXPECT_EQ(bm->CurrentHeader().BatchSizes, std::vector<int64_t>{76});
  auto blob = bm->Bytes();
  ASSERT_TRUE(blob.ok()) << blob.error().text();

  auto store = dictionary::SingletonStore(copyOf(bm->Dict()), 1);
  auto resp = DecompressBlob(*blob, *store, common::Flavor::Squeezer);
  ASSERT_TRUE(resp.ok()) << resp.error().text();
  EXPECT_EQ(resp->Header.BatchSizes, (std::vector<int64_t>{76, 38}));
  EXPECT_EQ(resp->RawPayload.size(), 114u);
  ASSERT_EQ(resp->Blocks.size(), 3u);
  for (auto b : resp->Blocks) EXPECT_EQ(b.size(), 38u);
  // The header read back has the last batch sealed, the maker's has it open; Equals treats the two
  // forms as the same.
  EXPECT_TRUE(resp->Header.Equals(bm->CurrentHeader()));

  // After a batch is closed the blob still reads back without a new write.
  bm->StartNewBatch();
  EXPECT_TRUE(bm->Bytes().ok());
}

TEST(BlobMaker, ForceResetLeavesEverythingAsItWas) {
  auto bm = newMaker(131072);
  ASSERT_TRUE(*bm->Write(testsupport::mainnetBlockWithoutBlobTxs("mainnet/14764013.rlp"), false));
  const Bytes before = copyOf(*bm->Bytes());
  const Header header = bm->CurrentHeader();
  const Bytes content = copyOf(bm->Compressor().WrittenBytes());
  const Bytes next = testsupport::mainnetBlockWithoutBlobTxs("mainnet/15537394.rlp");
  // With true, Write only answers whether the block would fit. Blob, header and compressor content
  // are each compared below, since a rollback that missed one of them would spoil the next real
  // write.
  auto probe = bm->Write(next, true);
  ASSERT_TRUE(probe.ok()) << probe.error().text();
  EXPECT_TRUE(*probe);
  EXPECT_EQ(copyOf(*bm->Bytes()), before);
  EXPECT_TRUE(bm->CurrentHeader().Equals(header));
  // Equals compares an open batch by its sum only, so the block lengths need a check of their own.
  EXPECT_EQ(bm->CurrentHeader().CurrBatchBlocksLen, header.CurrBatchBlocksLen);
  EXPECT_EQ(copyOf(bm->Compressor().WrittenBytes()), content);
  // Writing the probed block for real shows that the probe left nothing behind: the blob ends with
  // two blocks, not three.
  EXPECT_TRUE(*bm->Write(next, false));
  EXPECT_EQ(blocksOf(*bm, *bm->Bytes()).size(), 2u);
}

TEST(BlobMaker, PackedSizeExactlyAtLimitFits) {
  const Bytes block = emptyBlock(7);
  // Find the packed size of a one-block blob, then set the limit to it.
  auto probe = newMaker(131072);
  ASSERT_TRUE(*probe->Write(block, false));
  // Len() counts packed bytes in whole 32-byte words, so size - 32 below is the next smaller limit
  // that can matter.
  const int64_t size = probe->Len();
  ASSERT_EQ(size % 32, 0);

  auto exact = newMaker(size);
  EXPECT_TRUE(*exact->Write(block, false));
  EXPECT_EQ(exact->Len(), size);
  auto tooSmall = newMaker(size - 32);
  auto r = tooSmall->Write(block, false);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(*r);
  EXPECT_EQ(tooSmall->Len(), 0);
}

TEST(BlobMaker, FullBlobIsUnchanged) {
  auto bm = newMaker(4096);
  size_t accepted = 0;
  Bytes last;
  for (uint64_t t = 0; t < 400; ++t) {
    Bytes rnd(100);
    // Varies with both t and i but is the same on every run, so the blob fills at the same block
    // each time.
    for (size_t i = 0; i < rnd.size(); ++i) rnd[i] = static_cast<uint8_t>((t * 7919 + i * 104729) >> 3);
    auto r = bm->Write(testsupport::blockRlp(t, t, {testsupport::dynamicFeeTx(t, rnd)}), false);
    ASSERT_TRUE(r.ok()) << r.error().text();
    if (!*r) break;
    ++accepted;
    // Taken after each accepted block, so after the loop it holds the blob as it stood just before
    // the refused write.
    last = copyOf(*bm->Bytes());
  }
  ASSERT_GT(accepted, 0u);
  // Fewer than 400 accepted means that the loop ended on a refusal, which is the case under test.
  ASSERT_LT(accepted, 400u);
  EXPECT_LE(bm->Len(), 4096);
  auto again = bm->Bytes();
  ASSERT_TRUE(again.ok()) << again.error().text();
  EXPECT_EQ(copyOf(*again), last);
  EXPECT_EQ(blocksOf(*bm, *again).size(), accepted);

  // Reset must clear the header as well as the bytes; a batch left over would describe blocks that
  // the new blob does not hold.
  bm->Reset();
  EXPECT_EQ(bm->Len(), 0);
  EXPECT_TRUE(bm->CurrentHeader().BatchSizes.empty());
  EXPECT_TRUE(*bm->Write(emptyBlock(1), false));
}

TEST(BlobMaker, ContentCapIsCheckedBeforeTheFitTest) {
  // Content = header (36 + 3) + payloads. Fill with one block holding a large,
  // well-compressing transaction, then top up to exactly the cap.
  auto bm = newMaker(1 << 20);
  const Bytes big = testsupport::blockRlp(1, 1, {testsupport::dynamicFeeTx(0, Bytes(700000, 0x5A))});
  ASSERT_TRUE(*bm->Write(big, false));
  // The header size already includes the entry of the open batch. The next block joins that batch,
  // so it adds its payload and no header bytes.
  const int64_t used = bm->CurrentHeader().ByteSize() + bm->Compressor().Written();
  // A second block whose payload makes the content exactly 780000 bytes.
  auto sized = [&](int64_t target) {
    // Payload = 38 + 20 + signing payload; search the data length that hits target.
    for (size_t n = static_cast<size_t>(std::max<int64_t>(0, target - 200)); n < static_cast<size_t>(target); ++n) {
      Bytes rlp = testsupport::blockRlp(2, 2, {testsupport::dynamicFeeTx(1, Bytes(n, 0x33))});
      if (static_cast<int64_t>(payloadOf(rlp).size()) == target) return rlp;
    }
    ADD_FAILURE() << "no data length gives payload " << target;
    return Bytes{};
  };
  const int64_t room = maxUncompressedSize - used;
  // One byte over the cap. The data is a single repeated byte and the limit is 1 MiB, so the
  // packed size gives no reason to refuse; only the content cap does.
  const Bytes tooBig = sized(room + 1);
  auto r = bm->Write(tooBig, false);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_FALSE(*r);
  // The same maker must still take a block that lands exactly on the cap, which shows both that
  // the cap is inclusive and that the refusal left the content as it was.
  const Bytes exact = sized(room);
  r = bm->Write(exact, false);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_TRUE(*r);
  EXPECT_EQ(bm->CurrentHeader().ByteSize() + bm->Compressor().Written(), maxUncompressedSize);
  EXPECT_TRUE(bm->Bytes().ok());
}

TEST(BlobMaker, LimitAboveTheBlobAreaNeverOverflowsIt) {
  // Incompressible content near the cap packs to more than 780000 bytes;
  // with a limit of 4 MiB the blob must still fit the 1 MiB area.
  auto bm = newMaker(int64_t{4} << 20);
  Bytes noise(300000);
  // The seed must not be 0: xorshift maps 0 to itself and the noise would be all zeros.
  uint64_t x = 88172645463325252ull;
  for (auto& b : noise) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    b = static_cast<uint8_t>(x);
  }
  for (uint64_t t = 0; t < 3; ++t) {
    // Only errors fail the test here. A refusal is a valid answer, and the third block has to get
    // one, as 3 * 300000 bytes exceed the content cap of 780000.
    auto r = bm->Write(testsupport::blockRlp(t, t, {testsupport::dynamicFeeTx(t, noise)}), false);
    ASSERT_TRUE(r.ok()) << r.error().text();
  }
  EXPECT_LE(bm->Len(), kBlobAreaSize);
  EXPECT_TRUE(bm->Bytes().ok());
}

TEST(BlobMaker, RefusesBlocksTheReaderCannotScan) {
  auto bm = newMaker(1 << 20);
  ASSERT_TRUE(*bm->Write(emptyBlock(1), false));
  const Bytes before = copyOf(*bm->Bytes());
  std::vector<ethereum::Transaction> txs;
  // 1025 is one more than the limit. Too many transactions is an error, unlike a full blob, which
  // gives false; a caller that retried in a new blob would never succeed.
  for (uint64_t i = 0; i < 1025; ++i) txs.push_back(testsupport::dynamicFeeTx(i, {}));
  auto r = bm->Write(testsupport::blockRlp(2, 2, txs), false);
  EXPECT_EQ(r.error().text(), "block has 1025 transactions, more than the 1024 a blob block can hold");
  EXPECT_EQ(copyOf(*bm->Bytes()), before);
  // Dropping one leaves exactly 1024, which must be accepted and read back.
  txs.pop_back();
  r = bm->Write(testsupport::blockRlp(2, 2, txs), false);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_TRUE(*r);
  EXPECT_EQ(blocksOf(*bm, *bm->Bytes()).size(), 2u);
}

TEST(BlobMaker, WriteErrorsLeaveTheMakerUsable) {
  auto bm = newMaker(131072);
  auto r = bm->Write({}, false);
  EXPECT_EQ(r.error().text().rfind("when decoding input RLP block: ", 0), 0u) << r.error().text();
  // Only the chain ID is set, so there is no signature to recover a sender from. The block
  // decodes, and the failure comes from the encoding step, which names the transaction by index.
  ethereum::DynamicFeeTx unsigned_;
  unsigned_.ChainID = ethereum::BigInt::fromU64(1);
  r = bm->Write(testsupport::blockRlp(1, 1, {ethereum::Transaction(unsigned_)}), false);
  EXPECT_EQ(r.error().text().rfind("when re-encoding block for compression: could not encode transaction #0: ", 0), 0u)
      << r.error().text();
  EXPECT_TRUE(*bm->Write(emptyBlock(1), false));
  EXPECT_TRUE(bm->Bytes().ok());
}

TEST(BlobMaker, FailedSelfCheckHandsOutNothing) {
  auto bm = newMaker(131072);
  ASSERT_TRUE(*bm->Write(emptyBlock(5), false));
  // The bit is flipped after a successful Write, so only the check inside Bytes() can notice it.
  // The caller must get an error and no blob.
  BlobMakerTestAccess::damage(*bm, 40);
  auto b = bm->Bytes();
  ASSERT_FALSE(b.ok());
  EXPECT_EQ(b.error().text().rfind("invalid blob: ", 0), 0u);
}

TEST(BlobMaker, EstimatesChangeNothing) {
  auto bm = newMaker(131072);
  const Bytes block = testsupport::mainnetBlockWithoutBlobTxs("mainnet/14764013.rlp");
  ASSERT_TRUE(*bm->Write(block, false));
  const Bytes before = copyOf(*bm->Bytes());
  auto est = bm->WorstCompressedBlockSize(block);
  ASSERT_TRUE(est.ok()) << est.error().text();
  // The mainnet block shrinks, so the flag stays false and the size is below the payload; the
  // noisy block further down takes the other branch.
  EXPECT_FALSE(est->expandingBlock);
  EXPECT_EQ(est->size % 32, 0);
  EXPECT_LT(est->size, static_cast<int64_t>(payloadOf(block).size()));
  auto raw = bm->RawCompressedSize({});
  ASSERT_TRUE(raw.ok());
  // Even an empty input takes one packed 32-byte word.
  EXPECT_EQ(*raw, 32);
  // 0xC0 is an empty RLP list: well-formed RLP, but not a block.
  EXPECT_EQ(bm->WorstCompressedBlockSize(Bytes{0xC0}).error().text().rfind("failed to decode RLP block: ", 0), 0u);
  // Compared after the failed estimate too, so that errors are also shown to leave the blob alone.
  EXPECT_EQ(copyOf(*bm->Bytes()), before);

  // Random transaction data does not compress: the block estimate is the
  // packed size of the payload stored raw.
  Bytes noise(5000);
  uint64_t state = 0x9E3779B97F4A7C15u;  // xorshift64: no structure for LZSS to find
  for (auto& byte : noise) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    byte = static_cast<uint8_t>(state >> 56);
  }
  const Bytes noisy = testsupport::blockRlp(9, 9, {testsupport::dynamicFeeTx(0, noise)});
  auto e2 = bm->WorstCompressedBlockSize(noisy);
  ASSERT_TRUE(e2.ok());
  EXPECT_TRUE(e2->expandingBlock);
  EXPECT_EQ(e2->size, packing::PackAlignSize(static_cast<int64_t>(payloadOf(noisy).size()) + 3, 254,
                                             packing::NoTerminalSymbol()));
  auto tx = bm->WorstCompressedTxSize(ethereum::EncodeTransactionRlp(testsupport::dynamicFeeTx(3, {})));
  ASSERT_TRUE(tx.ok()) << tx.error().text();
  EXPECT_GT(*tx, 3);
  EXPECT_TRUE(bm->WorstCompressedTxSize(Bytes{0x01}).error());
  // One byte over 256 KiB; the bound itself is allowed.
  EXPECT_EQ(bm->RawCompressedSize(Bytes(262145, 0)).error().text(), "input size must be <= 262144");
}

// Fills blobs from the mainnet blocks in order, a refused block starting the
// next blob, and checks every blob reads back to exactly the payloads written.
void fillMainnet(int64_t limit, size_t& blobs, size_t& blocksIn, std::vector<std::string>& oversized) {
  // Results go out through references because gtest's ASSERT macros need a function returning
  // void. The counters are added to, so the caller starts them at zero.
  auto bm = newMaker(limit);
  std::vector<Bytes> written;
  auto flush = [&] {
    // Keeps an empty blob from being counted, as when the very first block is refused.
    if (bm->Len() == 0) return;
    auto blob = bm->Bytes();
    ASSERT_TRUE(blob.ok()) << blob.error().text();
    EXPECT_LE(bm->Len(), limit);
    EXPECT_EQ(blocksOf(*bm, *blob), written);
    blocksIn += written.size();
    ++blobs;
    // Cleared together with the maker, so that the next blob is compared with its own payloads
    // only.
    written.clear();
    bm->Reset();
  };
  for (const auto& file : testsupport::mainnetBlockFiles()) {
    const Bytes rlp = testsupport::mainnetBlockWithoutBlobTxs(file);
    auto r = bm->Write(rlp, false);
    ASSERT_TRUE(r.ok()) << file << ": " << r.error().text();
    if (!*r) {
      flush();
      // After the flush the blob is empty, so a second refusal means that the block fits no blob
      // of this limit. It is noted as oversized and left out of written.
      r = bm->Write(rlp, false);
      ASSERT_TRUE(r.ok()) << file << ": " << r.error().text();
      if (!*r) {
        EXPECT_EQ(bm->Len(), 0);
        oversized.push_back(file);
        continue;
      }
    }
    // Reached only for accepted blocks, whether on the first try or on the retry.
    written.push_back(payloadOf(rlp));
  }
  // The last blob is closed by the end of the input, not by a refusal.
  flush();
}

TEST(BlobMaker, FillsBlobsFromMainnetBlocks) {
  for (int64_t limit : {int64_t{131072}, int64_t{262144}}) {
    size_t blobs = 0, blocks = 0;
    std::vector<std::string> oversized;
    fillMainnet(limit, blobs, blocks, oversized);
    // Each file ends up either in a blob or in the oversized list, so none can be dropped
    // unnoticed.
    EXPECT_EQ(blocks + oversized.size(), testsupport::mainnetBlockFiles().size()) << limit;
    if (limit == 262144) {
      // Block 19426586 carries ~300 KB of nearly incompressible calldata (zstd -19
      // keeps 89% of it): its stream alone is longer than 262144 bytes.
      EXPECT_EQ(oversized, std::vector<std::string>{"mainnet/19426586.rlp"});
    }
    EXPECT_GE(blobs, 2u);
  }
}

}  // namespace blob::v1

namespace blob::v1 {

TEST(BlobMaker, WarnsOncePerWriteOfABlockLargerThanTheLimit) {
  // Declared before the maker because the sink holds a reference to it; locals are destroyed in
  // reverse order, so the log outlives the maker.
  std::ostringstream log;
  auto bm = newMaker(4096);
  bm->SetWarningSink([&](std::string_view w) { log << "warning " << w << "\n"; });
  // 10 KB of zeros: the payload is larger than the limit, its compressed form is not.
  const Bytes block = testsupport::blockRlp(1, 1, {testsupport::dynamicFeeTx(0, Bytes(10000, 0))});
  const size_t payload = payloadOf(block).size();
  auto r = bm->Write(block, false);
  ASSERT_TRUE(r.ok()) << r.error().text();
  // Exceeding the limit before compression only warns; acceptance depends on the packed size,
  // which is small for zeros.
  EXPECT_TRUE(*r);
  // Comparing the whole log also proves the count, since a second warning would add another line.
  EXPECT_EQ(log.str(), fmt::format("warning block size is larger than the blob Limit. This should be checked by the "
                                   "coordinator, keeping the log for sanityblock size{}Limit4096\n",
                                   payload));
}

}  // namespace blob::v1
