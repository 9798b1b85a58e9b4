// SPDX-License-Identifier: Apache-2.0
// The context C interface, from a program linked against both libraries at
// once (no dlopen): both headers included with BLOBCODEC_NO_LEGACY_API.
//
// Round trips run the mainnet fixtures through two squeezer contexts with
// different limits in two threads, each reading its blobs back through an
// expander context of its own; the threads only record what they produced,
// and the checks run afterwards on the main thread. Run under
// ThreadSanitizer in CI (BLOB_TSAN) to show the contexts share no state.
#define BLOBCODEC_NO_LEGACY_API
#include "expander.h"
#include "squeezer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "blob/v1/blob_maker.hpp"
#include "both_headers.h"
#include "common/file.hpp"
#include "common/hex.hpp"
#include "contexts.hpp"
#include "dictionary/checksum.hpp"
#include "ethereum/codec.hpp"
#include "ethereum/rlp.hpp"
#include "lzss/priming.hpp"
#include "support/block_check.hpp"
#include "support/blocks.hpp"
#include "support/fixtures.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

using capi_test::Expander;
using capi_test::kDict;
using capi_test::Squeezer;

// On success the error pointer must stay null. On failure it holds a message the caller owns, and
// the free call covers both cases because it accepts null.
Squeezer newSqueezer(int64_t limit, const std::string& dict = kDict) {
  char* err = nullptr;
  Squeezer sq(squeezer_new(limit, dict.c_str(), &err));
  EXPECT_NE(sq, nullptr) << (err ? err : "");
  EXPECT_EQ(err, nullptr);
  squeezer_string_free(err);
  return sq;
}

// The count must be exactly 1, so callers should pass a single path even though the library takes
// a colon-separated list.
Expander newExpander(const std::string& dicts = kDict) {
  Expander ex(expander_new());
  EXPECT_EQ(expander_load_dictionaries(ex.get(), dicts.c_str()), 1) << expander_last_error(ex.get());
  return ex;
}

// Null means that no error is recorded. It becomes an empty string here because building a
// std::string from a null pointer is undefined.
std::string lastError(const squeezer_ctx* c) {
  const char* e = squeezer_last_error(c);
  return e ? e : "";
}
std::string lastError(const expander_ctx* c) {
  const char* e = expander_last_error(c);
  return e ? e : "";
}

Bytes blobOf(squeezer_ctx* sq) {
  Bytes blob(static_cast<size_t>(squeezer_len(sq)));
  EXPECT_EQ(squeezer_bytes(sq, blob.data(), blob.size()), 0) << lastError(sq);
  return blob;
}

// Decompresses with one retry sized by the first answer.
Bytes decompress(expander_ctx* ex, const Bytes& blob) {
  // The first call has no room for output and returns only the size needed. An empty result stands
  // for failure in either call, which callers notice because it holds no list items.
  const int64_t need = expander_decompress(ex, blob.data(), blob.size(), nullptr, 0);
  if (need < 0) return {};
  Bytes out(static_cast<size_t>(need));
  if (expander_decompress(ex, blob.data(), blob.size(), out.data(), out.size()) != need) return {};
  return out;
}

// The items of an RLP list of byte strings.
std::vector<Bytes> listItems(const Bytes& rlp) {
  std::vector<Bytes> out;
  auto top = ethereum::ReadRlpValue(rlp);
  if (!top || top->kind != ethereum::RlpKind::List) return out;
  ethereum::RlpReader r(top->content, true);
  while (!r.atEnd()) {
    common::Bytes item;
    // Reading stops at the first item that is not a valid byte string, and the items before it are
    // kept. Damage therefore shows up as a count that is too low, which is what the tests compare.
    if (r.bytes(item)) break;
    out.push_back(item);
  }
  return out;
}

// What one filling thread produced: per blob, the indexes of its blocks and
// the expander's result.
struct Filled {
  // The first three vectors run in parallel: entry k of each belongs to blob k. The block indexes
  // refer to the input vector, so the main thread can match each result to its source. Errors are
  // listed per block instead.
  std::vector<std::vector<size_t>> blocks;
  std::vector<Bytes> results;
  std::vector<size_t> blobSizes;
  std::vector<std::string> errors;
};

// Blocks go in until one is refused as full; then the blob is read back, the squeezer is emptied
// and the same block is written again. If blocks 0 and 1 fit and block 2 returns 0, the first
// entry records {0, 1} and block 2 opens the next blob.
Filled fillAndRead(int64_t limit, const std::vector<Bytes>& blocks) {
  Filled f;
  Squeezer sq = newSqueezer(limit);
  Expander ex = newExpander();
  std::vector<size_t> inBlob;
  auto flush = [&] {
    // Without this check, a refusal by an empty blob, or an empty input, would record a blob with
    // no blocks.
    if (inBlob.empty()) return;
    const Bytes blob = blobOf(sq.get());
    f.blobSizes.push_back(blob.size());
    f.results.push_back(decompress(ex.get(), blob));
    f.blocks.push_back(inBlob);
    inBlob.clear();
    // The reset must come after the bytes are taken, since it discards the blob's content.
    squeezer_reset(sq.get());
  };
  for (size_t i = 0; i < blocks.size(); ++i) {
    int r = squeezer_write(sq.get(), blocks[i].data(), blocks[i].size());
    // Only 0, meaning full, leads to a retry. A result of -1 is an error that a fresh blob would
    // not cure, so it goes straight to the list, as does a second 0.
    if (r == 0) {
      flush();
      r = squeezer_write(sq.get(), blocks[i].data(), blocks[i].size());
    }
    if (r != 1) f.errors.push_back("block " + std::to_string(i) + ": " + lastError(sq.get()));
    if (r == 1) inBlob.push_back(i);
  }
  // The last blob usually ends because the blocks run out, not because one was refused, so it has
  // to be flushed here.
  flush();
  return f;
}

TEST(Linked, TwoContextsInTwoThreadsGiveEveryBlockBack) {
  std::vector<Bytes> blocks;
  std::vector<std::vector<std::string>> senders;
  std::map<std::string, std::vector<std::string>> byFile;
  for (const auto& s : testsupport::mainnetSenders()) {
    // The prefix makes the keys equal to the names mainnetBlockFiles gives. Blob transactions are
    // left out on both sides, so the senders line up with the transactions kept in each block.
    if (s.txType != 3) byFile["mainnet/" + s.file].push_back(s.sender);
  }
  for (const auto& file : testsupport::mainnetBlockFiles()) {
    blocks.push_back(testsupport::mainnetBlockWithoutBlobTxs(file));
    senders.push_back(byFile[file]);
  }

  const int64_t limits[] = {393216, 786432};  // every fixture block fits an empty blob of either
  Filled filled[2];
  // Each thread writes only its own array element and just reads the shared blocks and limits. The
  // joins must come before any look at the results, because they make the writes visible to this
  // thread.
  std::thread a([&] { filled[0] = fillAndRead(limits[0], blocks); });
  std::thread b([&] { filled[1] = fillAndRead(limits[1], blocks); });
  a.join();
  b.join();

  for (int n = 0; n < 2; ++n) {
    const Filled& f = filled[n];
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(f.errors.empty()) << f.errors.front();
    for (const size_t size : f.blobSizes) EXPECT_LE(size, static_cast<size_t>(limits[n]));
    size_t seen = 0;
    for (size_t k = 0; k < f.results.size(); ++k) {
      const auto items = listItems(f.results[k]);
      // This has to stop the test on a mismatch, because the loop below uses the item's position
      // to index the recorded blocks.
      ASSERT_EQ(items.size(), f.blocks[k].size()) << "blob " << k;
      for (size_t j = 0; j < items.size(); ++j) {
        const size_t i = f.blocks[k][j];
        EXPECT_EQ(i, seen++);  // every block, in order, none twice
        testsupport::expectBlockReadBack(items[j], blocks[i], senders[i], "block " + std::to_string(i));
      }
    }
    // The in-order check alone would miss blocks lost at the end; the final count catches them.
    EXPECT_EQ(seen, blocks.size());
  }
}

TEST(Linked, ContextBlobsAreTheBlobMakersBytes) {
  const Bytes block = testsupport::mainnetBlockWithoutBlobTxs("mainnet/14764013.rlp");
  const Bytes second = testsupport::mainnetBlockWithoutBlobTxs("mainnet/15537394.rlp");
  Squeezer sq = newSqueezer(131072);
  auto bm = blob::v1::BlobMaker::NewBlobMaker(131072, kDict);
  ASSERT_TRUE(bm.ok());
  ASSERT_EQ(squeezer_write(sq.get(), block.data(), block.size()), 1);
  // The batch is closed at the same point on both sides. Batch boundaries are stored in the blob,
  // so a different split would give different bytes.
  ASSERT_EQ(squeezer_start_new_batch(sq.get()), 0);
  ASSERT_EQ(squeezer_write(sq.get(), second.data(), second.size()), 1);
  ASSERT_TRUE((*bm)->Write(block, false).ok());
  (*bm)->StartNewBatch();
  ASSERT_TRUE((*bm)->Write(second, false).ok());
  auto want = (*bm)->Bytes();
  ASSERT_TRUE(want.ok());
  EXPECT_EQ(blobOf(sq.get()), Bytes(want->begin(), want->end()));

  // Both objects now hold the same two blocks, so their estimates are taken from equal states.
  EXPECT_EQ(squeezer_worst_compressed_block_size(sq.get(), block.data(), block.size()),
            (*bm)->WorstCompressedBlockSize(block)->size);
  EXPECT_EQ(squeezer_raw_compressed_size(sq.get(), block.data(), block.size()), *(*bm)->RawCompressedSize(block));

  // The same dictionary handed over as bytes makes the same blob.
  const Bytes dict = testsupport::readFixture("dict/dict.bin");
  Squeezer fromBytes(squeezer_new_from_dictionary(131072, dict.data(), dict.size(), nullptr));
  ASSERT_NE(fromBytes, nullptr);
  // The write, batch, write order is repeated exactly, which leaves the source of the dictionary
  // as the only difference between the two blobs.
  ASSERT_EQ(squeezer_write(fromBytes.get(), block.data(), block.size()), 1);
  ASSERT_EQ(squeezer_start_new_batch(fromBytes.get()), 0);
  ASSERT_EQ(squeezer_write(fromBytes.get(), second.data(), second.size()), 1);
  EXPECT_EQ(blobOf(fromBytes.get()), blobOf(sq.get()));
}

// The same blobs, and the same block estimates (which recover on the
// threads too), between the writes.
TEST(Linked, RecoveryThreadsGiveTheSameBlobs) {
  Squeezer one = newSqueezer(131072);
  Squeezer four = newSqueezer(131072);
  EXPECT_EQ(squeezer_set_recovery_threads(four.get(), 4), 0);
  for (const char* f : {"mainnet/14764013.rlp", "mainnet/15537394.rlp", "mainnet/17034870.rlp"}) {
    const Bytes block = testsupport::mainnetBlockWithoutBlobTxs(f);
    // Both estimates are taken before the block is written to either context, so they start from
    // the same content.
    const int64_t estimate = squeezer_worst_compressed_block_size(one.get(), block.data(), block.size());
    EXPECT_GT(estimate, 0) << f;
    EXPECT_EQ(squeezer_worst_compressed_block_size(four.get(), block.data(), block.size()), estimate) << f;
    // The result itself is not fixed at 1. A block that no longer fits is acceptable as long as
    // both contexts give the same answer.
    const int a = squeezer_write(one.get(), block.data(), block.size());
    EXPECT_EQ(squeezer_write(four.get(), block.data(), block.size()), a) << f;
  }
  EXPECT_EQ(blobOf(four.get()), blobOf(one.get()));
  // Zero lies just below the accepted range of 1 to 64. The refusal must not spoil the context,
  // which takes a valid count right after.
  EXPECT_EQ(squeezer_set_recovery_threads(four.get(), 0), -1);
  EXPECT_STREQ(squeezer_last_error(four.get()), "recovery threads must be between 1 and 64, got 0");
  EXPECT_EQ(squeezer_set_recovery_threads(four.get(), 1), 0);
  EXPECT_EQ(squeezer_set_recovery_threads(nullptr, 2), -1);
}

TEST(Linked, RoundTripWrittenInC) {
  const Bytes block = testsupport::mainnetBlockWithoutBlobTxs("mainnet/14764013.rlp");
  // The buffer offers 1 MiB, and the returned length says how much of it was filled. It is cut to
  // that length before parsing, so the unused tail is not taken for part of the list.
  Bytes out(1 << 20);
  const int64_t n = linked_c_round_trip(kDict.c_str(), block.data(), block.size(), out.data(), out.size());
  ASSERT_GT(n, 0);
  out.resize(static_cast<size_t>(n));
  EXPECT_EQ(listItems(out).size(), 1u);
}

TEST(Linked, Version) {
  EXPECT_STREQ(squeezer_version(), BLOBCODEC_VERSION_STRING);
  EXPECT_STREQ(expander_version(), BLOBCODEC_VERSION_STRING);
  // The macros are fixed when this test is compiled, while squeezer_version() answers from the
  // linked library, so a header that does not match its library fails here.
  EXPECT_EQ(std::to_string(SQUEEZER_VERSION_MAJOR) + "." + std::to_string(SQUEEZER_VERSION_MINOR) + "." +
                std::to_string(SQUEEZER_VERSION_PATCH),
            squeezer_version());
  // The three parts are folded into one number, so 1.2.3 becomes 10203, and one comparison covers
  // both headers.
  EXPECT_EQ(EXPANDER_VERSION_MAJOR * 10000 + EXPANDER_VERSION_MINOR * 100 + EXPANDER_VERSION_PATCH,
            SQUEEZER_VERSION_MAJOR * 10000 + SQUEEZER_VERSION_MINOR * 100 + SQUEEZER_VERSION_PATCH);
}

TEST(LinkedErrors, NullContext) {
  // The byte 0xC0 is a complete RLP value, the empty list. Pointer and length are valid too, which
  // leaves the null context as the mistake being tested.
  const uint8_t b[1] = {0xC0};
  uint8_t out[4];
  EXPECT_EQ(squeezer_write(nullptr, b, 1), -1);
  EXPECT_EQ(squeezer_can_write(nullptr, b, 1), -1);
  EXPECT_EQ(squeezer_reset(nullptr), -1);
  EXPECT_EQ(squeezer_start_new_batch(nullptr), -1);
  EXPECT_EQ(squeezer_len(nullptr), -1);
  EXPECT_EQ(squeezer_bytes(nullptr, out, sizeof out), -1);
  EXPECT_EQ(squeezer_worst_compressed_block_size(nullptr, b, 1), -1);
  EXPECT_EQ(squeezer_worst_compressed_tx_size(nullptr, b, 1), -1);
  EXPECT_EQ(squeezer_raw_compressed_size(nullptr, b, 1), -1);
  EXPECT_STREQ(squeezer_last_error(nullptr), "squeezer: NULL context");
  EXPECT_EQ(expander_load_dictionaries(nullptr, kDict.c_str()), -1);
  EXPECT_EQ(expander_add_dictionary(nullptr, b, 1), -1);
  EXPECT_EQ(expander_decompress(nullptr, b, 1, out, sizeof out), -1);
  EXPECT_STREQ(expander_last_error(nullptr), "expander: NULL context");
  // These calls have nothing to assert. The rule is that each free function accepts null, and a
  // crash would fail the test.
  squeezer_free(nullptr);
  expander_free(nullptr);
  squeezer_string_free(nullptr);
  expander_string_free(nullptr);
}

TEST(LinkedErrors, NullPointers) {
  Squeezer sq = newSqueezer(131072);
  uint8_t out[4];
  const std::string nullInput = "invalid input: NULL pointer with length 5";
  EXPECT_EQ(squeezer_write(sq.get(), nullptr, 5), -1);
  EXPECT_EQ(lastError(sq.get()), nullInput);
  EXPECT_EQ(squeezer_can_write(sq.get(), nullptr, 5), -1);
  EXPECT_EQ(squeezer_worst_compressed_tx_size(sq.get(), nullptr, 5), -1);
  EXPECT_EQ(lastError(sq.get()), nullInput);           // replaced, not joined
  EXPECT_EQ(squeezer_bytes(sq.get(), nullptr, 0), 0);  // an empty blob needs no buffer
  // A reset clears the recorded error along with the content, so the accessor goes back to
  // returning null.
  EXPECT_EQ(squeezer_reset(sq.get()), 0);
  EXPECT_EQ(squeezer_last_error(sq.get()), nullptr);

  // A NULL pointer with length 0 is an empty block: the decoder's error.
  EXPECT_EQ(squeezer_write(sq.get(), nullptr, 0), -1);
  // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
  // rest of the decoder's message is left open.
  EXPECT_EQ(lastError(sq.get()).rfind("when decoding input RLP block: ", 0), 0u) << lastError(sq.get());

  char* err = nullptr;
  EXPECT_EQ(squeezer_new(131072, nullptr, &err), nullptr);
  ASSERT_NE(err, nullptr);
  EXPECT_STREQ(err, "invalid dictionary path: NULL pointer");
  squeezer_string_free(err);
  EXPECT_EQ(squeezer_new_from_dictionary(131072, nullptr, 3, nullptr), nullptr);  // err may be NULL

  Expander ex(expander_new());
  EXPECT_EQ(expander_load_dictionaries(ex.get(), nullptr), -1);
  EXPECT_EQ(lastError(ex.get()), "invalid dictionary list: NULL pointer");
  EXPECT_EQ(expander_add_dictionary(ex.get(), nullptr, 2), -1);
  EXPECT_EQ(lastError(ex.get()), "invalid input: NULL pointer with length 2");
  EXPECT_EQ(expander_decompress(ex.get(), nullptr, 7, out, sizeof out), -1);
  EXPECT_EQ(lastError(ex.get()), "invalid input: NULL pointer with length 7");
  const uint8_t b[1] = {0};
  // A null buffer is valid only with capacity 0, as in the size query made by decompress above.
  // Claiming 4 bytes behind a null pointer is an error.
  EXPECT_EQ(expander_decompress(ex.get(), b, 1, nullptr, 4), -1);
  EXPECT_EQ(lastError(ex.get()), "invalid output buffer: NULL pointer");
}

TEST(LinkedErrors, MissingDictionary) {
  const std::string missing = testsupport::fixturePath("dict/no-such-dict.bin");
  char* err = nullptr;
  EXPECT_EQ(squeezer_new(131072, missing.c_str(), &err), nullptr);
  ASSERT_NE(err, nullptr);
  // The constructor must pass on the file reader's message unchanged, so the expected text comes
  // from reading the same missing path directly.
  EXPECT_EQ(std::string(err), common::readFile(missing).error().text());
  squeezer_string_free(err);

  Expander ex(expander_new());
  EXPECT_EQ(expander_load_dictionaries(ex.get(), missing.c_str()), -1);
  EXPECT_NE(lastError(ex.get()).find(missing), std::string::npos) << lastError(ex.get());
  // A list is split at colons. An empty list, one with only empty entries, and one naming a file
  // that does not exist must all fail instead of returning 0.
  for (const char* list : {"", "a:", "::"}) {
    EXPECT_EQ(expander_load_dictionaries(ex.get(), list), -1) << list;
  }
  // The count covers list entries, not distinct dictionaries, so naming the same file twice gives
  // 2.
  const std::string two = kDict + ":" + kDict;
  EXPECT_EQ(expander_load_dictionaries(ex.get(), two.c_str()), 2);
}

TEST(LinkedErrors, TooSmallOutputBuffers) {
  const Bytes block = testsupport::mainnetBlockWithoutBlobTxs("mainnet/14764013.rlp");
  Squeezer sq = newSqueezer(131072);
  ASSERT_EQ(squeezer_write(sq.get(), block.data(), block.size()), 1);
  const auto len = static_cast<size_t>(squeezer_len(sq.get()));
  // The fill pattern makes stray writes visible: a refused call must leave each 0xAA in place,
  // even though the buffer is just one byte short.
  Bytes blob(len, 0xAA);
  EXPECT_EQ(squeezer_bytes(sq.get(), blob.data(), len - 1), -1);
  EXPECT_EQ(lastError(sq.get()),
            "output buffer too small: need " + std::to_string(len) + " bytes, have " + std::to_string(len - 1));
  EXPECT_EQ(blob, Bytes(len, 0xAA));  // not written
  EXPECT_EQ(squeezer_bytes(sq.get(), blob.data(), len), 0);

  Expander ex = newExpander();
  Bytes out(16, 0x55);
  // Unlike squeezer_bytes, which returns -1 for a short buffer, this returns the size needed and
  // leaves the 16 bytes untouched. The caller must compare the result with its capacity to know
  // whether output was written.
  const int64_t need = expander_decompress(ex.get(), blob.data(), blob.size(), out.data(), out.size());
  ASSERT_GT(need, 16);
  EXPECT_EQ(out, Bytes(16, 0x55));
  EXPECT_EQ(expander_last_error(ex.get()), nullptr);  // too small is no error
  out.assign(static_cast<size_t>(need), 0);
  EXPECT_EQ(expander_decompress(ex.get(), blob.data(), blob.size(), out.data(), out.size()), need);
  // The kept result is exactly what a fresh decompression gives.
  Expander fresh = newExpander();
  // One spare byte shows that the return value is the length of the result, not the capacity
  // offered. It is dropped before the comparison.
  Bytes again(static_cast<size_t>(need) + 1, 0);
  EXPECT_EQ(expander_decompress(fresh.get(), blob.data(), blob.size(), again.data(), again.size()), need);
  again.resize(static_cast<size_t>(need));
  EXPECT_EQ(out, again);
  EXPECT_EQ(listItems(out).size(), 1u);
}

TEST(LinkedErrors, BlobFromAnUnknownDictionaryNamesItsChecksum) {
  // A dictionary without FE FF: the compressor records its augmented form.
  const Bytes other = {'o', 't', 'h', 'e', 'r', ' ', 'd', 'i', 'c', 't'};
  Squeezer sq(squeezer_new_from_dictionary(131072, other.data(), other.size(), nullptr));
  ASSERT_NE(sq, nullptr);
  const Bytes block = testsupport::mainnetBlockWithoutBlobTxs("mainnet/14764013.rlp");
  ASSERT_EQ(squeezer_write(sq.get(), block.data(), block.size()), 1);
  const Bytes blob = blobOf(sq.get());

  Expander ex = newExpander();
  uint8_t out[8];
  EXPECT_EQ(expander_decompress(ex.get(), blob.data(), blob.size(), out, sizeof out), -1);
  // The expected checksum is computed over the augmented bytes, not the ten given, because that is
  // the form the blob refers to.
  const auto sum = dictionary::Checksum(lzss::AugmentDict(other), 1);
  ASSERT_TRUE(sum.ok());
  EXPECT_EQ(lastError(ex.get()),
            "dictionary not found: blob v1 needs the dictionary with checksum " + common::toHex(*sum));

  // Handed over as bytes, the dictionary is filed like a file: the blob reads.
  EXPECT_EQ(expander_add_dictionary(ex.get(), other.data(), other.size()), 0);
  EXPECT_EQ(listItems(decompress(ex.get(), blob)).size(), 1u);
}

TEST(LinkedErrors, FullBlobAndBadBlocks) {
  // The block packs to about 54 KB: one fits, the second fills the blob (a
  // limit that fits none of it is an error, faults_test.cpp).
  const Bytes big = testsupport::mainnetBlockWithoutBlobTxs("mainnet/17034870.rlp");
  Squeezer sq = newSqueezer(65536);
  int r = 1;
  int added = 0;
  // The first write returns 1 and the second 0, so the count ends at 1. The cap of 64 ends the
  // loop if the squeezer never reports full, and the assertion after it then fails because the
  // result is still 1.
  while (r == 1 && added < 64) {
    r = squeezer_write(sq.get(), big.data(), big.size());
    added += r == 1;
  }
  ASSERT_EQ(r, 0);  // full, not failed
  EXPECT_EQ(squeezer_last_error(sq.get()), nullptr);
  const int64_t len = squeezer_len(sq.get());
  EXPECT_EQ(squeezer_can_write(sq.get(), big.data(), big.size()), 0);
  // The header 0xC3 announces a list of three bytes but only two follow, so the block is cut
  // short.
  const Bytes junk = {0xC3, 0x01, 0x02};
  // The blob is already full, yet the answer must be -1 and not 0. Otherwise a caller would start
  // a new blob and retry a block that can never be decoded.
  EXPECT_EQ(squeezer_write(sq.get(), junk.data(), junk.size()), -1);
  EXPECT_EQ(lastError(sq.get()).rfind("when decoding input RLP block: ", 0), 0u) << lastError(sq.get());
  EXPECT_EQ(squeezer_worst_compressed_block_size(sq.get(), junk.data(), junk.size()), -1);
  // Neither the refused block nor the malformed one may change what the blob already holds.
  EXPECT_EQ(squeezer_len(sq.get()), len);
  EXPECT_EQ(squeezer_reset(sq.get()), 0);
  EXPECT_EQ(squeezer_last_error(sq.get()), nullptr);
  EXPECT_EQ(squeezer_len(sq.get()), 0);
}

}  // namespace
