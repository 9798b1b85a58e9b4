// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "common/file.hpp"
#include "ethereum/rlp.hpp"
#include "host.hpp"
#include "support/block_check.hpp"
#include "support/blocks.hpp"
#include "support/fixtures.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Drives the process-wide C functions of both libraries through host::Squeezer and host::Expander,
// checking return values together with the error text that stays behind. The state lives inside
// the loaded library, so the calls in a test build on each other: Init first, then writes or
// dictionary loads, then reading the blob or decompressing it. The last test sends real blocks
// through both libraries and compares what comes back.
const std::string kDict = testsupport::fixturePath("dict/dict.bin");

// A block without transactions; a different t gives a different block, so repeated writes are not
// of identical input.
Bytes emptyBlock(uint64_t t) { return testsupport::blockRlp(t, t, {}); }

std::string tempFile(const std::string& name, const Bytes& content) {
  const auto p = std::filesystem::temp_directory_path() / ("capi-" + std::to_string(::getpid()) + "-" + name);
  EXPECT_FALSE(common::writeFile(p.string(), content));
  return p.string();
}

// The items of an RLP list of byte strings.
std::vector<Bytes> listItems(const Bytes& rlp) {
  auto top = ethereum::ReadRlpValue(rlp);
  // A bad top value is reported here and yields no items, so the size checks of the callers fail
  // too instead of reading garbage.
  if (!top || top->kind != ethereum::RlpKind::List) {
    ADD_FAILURE() << "not an RLP list";
    return {};
  }
  std::vector<Bytes> out;
  ethereum::RlpReader r(top->content, true);
  while (!r.atEnd()) {
    common::Bytes item;
    EXPECT_FALSE(r.bytes(item));
    out.push_back(item);
  }
  return out;
}

}  // namespace

TEST(Squeezer, ErrorBeforeAndAfterInit) {
  host::Squeezer sq;
  EXPECT_EQ(sq.Error(), nullptr);
  EXPECT_FALSE(sq.init(131072, "/no/such/dictionary"));
  EXPECT_EQ(sq.error(), "open /no/such/dictionary: no such file or directory");
  // The failed Init left nothing usable, so Write replaces the file error with its own.
  EXPECT_FALSE(sq.write(emptyBlock(1)));
  EXPECT_EQ(sq.error(), "squeezer is not initialised: call Init first");
  EXPECT_TRUE(sq.init(131072, kDict));
  EXPECT_EQ(sq.Error(), nullptr);
  EXPECT_EQ(sq.Len(), 0);
  EXPECT_TRUE(sq.bytes().empty());
  EXPECT_FALSE(sq.Init(131072, nullptr));  // NULL reads as the empty path
  EXPECT_EQ(sq.error(), "open : no such file or directory");
}

TEST(Squeezer, WriteErrorsFullBlobsAndReset) {
  host::Squeezer sq;
  ASSERT_TRUE(sq.init(1024, kDict));
  EXPECT_FALSE(sq.Write(nullptr, 0));
  EXPECT_EQ(sq.error(), "when decoding input RLP block: EOF");
  // A full blob keeps the older error.
  size_t accepted = 0;
  // Stops at the first refused block. The limit of 1024 bytes is small so that the blob fills
  // within these 100 tries; the CanWrite below confirms that it did.
  for (uint64_t t = 0; t < 100 && sq.write(emptyBlock(t)); ++t) ++accepted;
  EXPECT_GT(accepted, 0u);
  // "Full" is answered by false alone. Had the refused Write set or cleared the error, the EOF
  // text from the first Write would be gone.
  EXPECT_EQ(sq.error(), "when decoding input RLP block: EOF");
  const int64_t len = sq.Len();
  EXPECT_FALSE(sq.canWrite(emptyBlock(999)));
  EXPECT_EQ(sq.Len(), len);
  sq.Reset();
  EXPECT_EQ(sq.Error(), nullptr);
  EXPECT_EQ(sq.Len(), 0);
  // NULL with length 0 counts as empty input and gives the EOF error above; NULL with a positive
  // length is refused before any decoding.
  EXPECT_FALSE(sq.Write(nullptr, 5));
  EXPECT_EQ(sq.error(), "invalid input: NULL pointer or negative length");
  // A real pointer, so that only the negative length can be the reason for the refusal.
  char b = 0;
  EXPECT_FALSE(sq.Write(&b, -1));
}

TEST(Squeezer, CanWriteKeepsNothing) {
  host::Squeezer sq;
  ASSERT_TRUE(sq.init(131072, kDict));
  ASSERT_TRUE(sq.write(emptyBlock(1)));
  // Comparing the whole blob, not just its length, shows that a successful trial write leaves no
  // trace.
  const Bytes before = sq.bytes();
  EXPECT_TRUE(sq.canWrite(emptyBlock(2)));
  EXPECT_EQ(sq.bytes(), before);
  EXPECT_EQ(sq.Error(), nullptr);
}

TEST(Squeezer, EstimateErrorsAccumulate) {
  host::Squeezer sq;
  EXPECT_EQ(sq.RawCompressedSize(nullptr, 0), -1);
  EXPECT_EQ(sq.error(), "squeezer is not initialised: call Init first");
  ASSERT_TRUE(sq.init(131072, kDict));
  char bad[] = {'\x01'};
  EXPECT_EQ(sq.WorstCompressedBlockSize(bad, 1), -1);
  EXPECT_EQ(sq.WorstCompressedTxSize(bad, 1), -1);
  const std::string two = sq.error();
  // Two failures joined by one newline: estimates append to the error, while the Write below
  // replaces both lines with its own.
  EXPECT_EQ(std::count(two.begin(), two.end(), '\n'), 1) << two;
  EXPECT_EQ(two.rfind("failed to decode RLP block: ", 0), 0u) << two;
  EXPECT_FALSE(sq.Write(nullptr, 0));
  EXPECT_EQ(sq.error(), "when decoding input RLP block: EOF");
  // Empty input is valid here even through NULL, and the error still pending from Write does not
  // make the estimate fail.
  EXPECT_EQ(sq.RawCompressedSize(nullptr, 0), 32);
  const Bytes block = testsupport::mainnetBlockWithoutBlobTxs("mainnet/14764013.rlp");
  const int est = sq.WorstCompressedBlockSize(reinterpret_cast<char*>(const_cast<uint8_t*>(block.data())),
                                              static_cast<int>(block.size()));
  EXPECT_GT(est, 0);
  EXPECT_EQ(est % 32, 0);
}

TEST(Expander, ErrorsAndDictionaryLists) {
  host::Expander ex;
  EXPECT_EQ(ex.Error(), nullptr);
  EXPECT_EQ(ex.load(kDict), -1);
  EXPECT_EQ(ex.error(), "LoadDictionaries called before Init");
  std::vector<uint8_t> out;
  const Bytes v1Blob = {0x3F, 0xFF, 0xC0};
  EXPECT_EQ(ex.decompress(Bytes(32, 0), out, 100), -1);
  ex.Init();
  EXPECT_EQ(ex.load(""), -1);
  // A single bad path gives two lines, because the load is reported once per checksum version.
  EXPECT_EQ(ex.error(), "open : no such file or directory\nopen : no such file or directory");
  // The trailing colon adds an empty second path, and that one failure makes the whole call return
  // -1 although kDict itself loads.
  EXPECT_EQ(ex.load(kDict + ":"), -1);
  EXPECT_EQ(ex.LoadDictionaries(nullptr), -1);
  const std::string other = tempFile("other.dict", Bytes{'x', 'y', 0xFE, 0xFF});
  EXPECT_EQ(ex.load(kDict + ":" + other), 2);
  // The result counts the paths in the list, not distinct dictionaries: naming the same file twice
  // still gives 2.
  EXPECT_EQ(ex.load(kDict + ":" + kDict), 2);
  // The older error stays after successes.
  EXPECT_EQ(ex.error(), "open : no such file or directory\nopen : no such file or directory");
}

TEST(Expander, VersionBytesAndOutputBuffer) {
  host::Squeezer sq;
  host::Expander ex;
  ASSERT_TRUE(sq.init(131072, kDict));
  ASSERT_TRUE(sq.write(emptyBlock(1)));
  ASSERT_TRUE(sq.write(emptyBlock(2)));
  const Bytes blob = sq.bytes();
  ASSERT_EQ(blob[0], 0x3F);
  ASSERT_EQ(blob[1], 0xFF);
  ASSERT_GE(blob[2], 0xC0);

  std::vector<uint8_t> out;
  // Before Init not even a valid v1 blob is recognised; after Init the version is known and the
  // missing dictionary becomes the error.
  EXPECT_EQ(ex.decompress(blob, out, 1 << 20), -1);
  EXPECT_EQ(ex.error(), "unrecognized blob version");  // no Init yet
  ex.Init();
  EXPECT_EQ(ex.decompress(blob, out, 1 << 20), -1);
  EXPECT_EQ(ex.error(), "dictionary not found");
  ASSERT_EQ(ex.load(kDict), 1);
  const int n = ex.decompress(blob, out, 1 << 20);
  ASSERT_GT(n, 0) << ex.error();
  EXPECT_EQ(ex.error(), "dictionary not found");  // a success keeps the old error
  // Copied out because each later decompress call refills out.
  const Bytes result(out.begin(), out.begin() + n);
  EXPECT_EQ(listItems(result).size(), 2u);

  // A buffer of exactly n bytes is enough; n - 1, tried further down, is not.
  EXPECT_EQ(ex.decompress(blob, out, n), n);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + n), result);
  EXPECT_EQ(out.size(), static_cast<size_t>(n));
  // The result goes straight to the front of a larger buffer; the bytes after it stay.
  EXPECT_EQ(ex.decompress(blob, out, n + 7), n);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + n), result);
  // The helper fills the buffer with 0xEE before the call, so the seven bytes after n still
  // holding it were not written.
  EXPECT_TRUE(std::all_of(out.begin() + n, out.end(), [](uint8_t b) { return b == 0xEE; }));
  // The blob is copied before anything is written, so it may share the host's buffer with the output.
  Bytes shared = blob;
  // Blob and output both start at offset 0, so writing the result overwrites the input; the size
  // leaves room for either.
  shared.resize(static_cast<size_t>(n) + blob.size(), 0xEE);
  EXPECT_EQ(ex.Decompress(reinterpret_cast<char*>(shared.data()), static_cast<int>(blob.size()),
                          reinterpret_cast<char*>(shared.data()), static_cast<int>(shared.size())),
            n);
  EXPECT_EQ(Bytes(shared.begin(), shared.begin() + n), result);
  EXPECT_EQ(ex.decompress(blob, out, n - 1), -1);
  EXPECT_EQ(ex.error(), "decoded blob does not fit in output buffer");
  // The fit is decided before output starts: not even a partial result reaches the buffer.
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xEE; }));

  // 3F FF BF is not a v1 blob: it takes the legacy path and fails there.
  Bytes notV1 = blob;
  notV1[2] = 0xBF;
  EXPECT_EQ(ex.decompress(notV1, out, 1 << 20), -1);
  // The v1 path would have got as far as the dictionary lookup, and kDict is loaded, so a
  // different error is expected here.
  EXPECT_NE(ex.error(), "dictionary not found");
  EXPECT_EQ(ex.Decompress(nullptr, 3, reinterpret_cast<char*>(out.data()), 10), -1);
  EXPECT_EQ(ex.error(), "invalid blob: NULL pointer or negative length");
}

TEST(Expander, ReadsBlobsMadeWithADictionaryLackingTheReservedBytes) {
  Bytes plain = common::readFile(kDict).value();
  // Drops 0xFF wherever it occurs, which shifts the bytes after it. Both libraries must therefore
  // load this same file for the blob to be readable.
  plain.erase(std::remove_if(plain.begin(), plain.end(), [](uint8_t b) { return b == 0xFF; }), plain.end());
  const std::string path = tempFile("plain.dict", plain);
  host::Squeezer sq;
  host::Expander ex;
  ASSERT_TRUE(sq.init(131072, path));
  ASSERT_TRUE(sq.write(testsupport::mainnetBlockWithoutBlobTxs("mainnet/15537394.rlp")));
  ex.Init();
  ASSERT_EQ(ex.load(path), 1);
  std::vector<uint8_t> out;
  EXPECT_GT(ex.decompress(sq.bytes(), out, 1 << 20), 0) << ex.error();
}

// Every mainnet block (blob transactions dropped) through squeezer and back
// through expander: fields, stored hash, and each sender in R.
TEST(EndToEnd, MainnetBlocksComeBackWithTheirSenders) {
  std::map<std::string, std::vector<std::string>> senders;
  for (const auto& s : testsupport::mainnetSenders()) {
    // Type 3 is the blob transaction. Those are stripped from the input blocks, so their senders
    // must be left out to keep the list in step with the remaining transactions.
    if (s.txType != 3) senders["mainnet/" + s.file].push_back(s.sender);
  }
  // Each limit splits the same blocks over blobs differently, so blocks meet different neighbours.
  for (int64_t limit : {int64_t{262144}, int64_t{131072}}) {
    host::Squeezer sq;
    host::Expander ex;
    ASSERT_TRUE(sq.init(limit, kDict));
    ex.Init();
    ASSERT_EQ(ex.load(kDict), 1);
    std::vector<std::string> inBlob;
    size_t checked = 0;
    // Reads back the current blob and starts a new one. inBlob names its blocks in write order,
    // which ties items[i] to its source file. The ASSERT macros return from this lambda only, so
    // it must return void.
    auto flush = [&] {
      if (inBlob.empty()) return;
      const Bytes blob = sq.bytes();
      ASSERT_FALSE(blob.empty()) << sq.error();
      std::vector<uint8_t> out;
      const int n = ex.decompress(blob, out, 8 << 20);
      ASSERT_GT(n, 0) << ex.error();
      const auto items = listItems(Bytes(out.begin(), out.begin() + n));
      ASSERT_EQ(items.size(), inBlob.size());
      for (size_t i = 0; i < items.size(); ++i) {
        const auto& names = senders[inBlob[i]];
        const Bytes input = testsupport::mainnetBlockWithoutBlobTxs(inBlob[i]);
        testsupport::expectBlockReadBack(items[i], input, names, inBlob[i]);
        checked += names.size();
      }
      // The blob and its list of names are emptied together; otherwise the next comparison would
      // be off by the old blocks.
      sq.Reset();
      inBlob.clear();
    };
    for (const auto& file : testsupport::mainnetBlockFiles()) {
      const Bytes rlp = testsupport::mainnetBlockWithoutBlobTxs(file);
      if (!sq.write(rlp)) {
        // False without an error means full. Anything else is a real failure and ends the test; a
        // full blob is flushed and the block gets a second try in an empty one.
        ASSERT_EQ(sq.Error(), nullptr);
        flush();
        if (!sq.write(rlp)) {
          EXPECT_EQ(sq.Len(), 0);  // does not fit even an empty blob
          continue;
        }
      }
      inBlob.push_back(file);
    }
    // The last blob is seldom full, so nothing in the loop has flushed it.
    flush();
    // Guards against passing without having compared anything, for example if the blocks had all
    // been skipped.
    EXPECT_GT(checked, 1000u);
  }
}
