// SPDX-License-Identifier: Apache-2.0
// Resource bounds of the two C interfaces, as a host meets them: estimate
// errors that accumulate without Reset stay bounded, dictionaries longer than
// any compressor accepts are refused without being read whole, and a blob
// limit that no blob can meet fails Init instead of making every Write
// answer "full".
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "blob/v1/encode.hpp"
#include "common/file.hpp"
#include "ethereum/codec.hpp"
#include "host.hpp"
#include "support/blocks.hpp"
#include "support/fixtures.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kDict = testsupport::fixturePath("dict/dict.bin");
constexpr int64_t kMinLimit = 64;

std::string tempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("bounds-" + std::to_string(::getpid()) + "-" + name)).string();
}

// A sparse file of the given size: nothing is allocated on disk, so reading
// it whole would take time and memory in proportion to its size.
class SparseFile {
 public:
  SparseFile(const std::string& name, uintmax_t size) : path_(tempPath(name)) {
    { std::ofstream(path_, std::ios::binary); }
    std::filesystem::resize_file(path_, size);
  }
  ~SparseFile() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  SparseFile(const SparseFile&) = delete;
  SparseFile& operator=(const SparseFile&) = delete;
  const std::string& path() const noexcept { return path_; }

 private:
  std::string path_;
};

// Resident memory of this process in bytes (0 where /proc is missing).
uint64_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0, resident = 0;
  if (!(statm >> pages >> resident)) return 0;
  return resident * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

size_t lines(const std::string& s) {
  return s.empty() ? 0 : 1 + static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
}

}  // namespace

TEST(Bounds, AccumulatedEstimateErrorsStayBounded) {
  host::Squeezer sq;
  ASSERT_TRUE(sq.init(131072, kDict));
  char bad[64];
  std::fill(std::begin(bad), std::end(bad), '\x01');
  ASSERT_EQ(sq.WorstCompressedTxSize(bad, sizeof bad), -1);
  const std::string one = sq.error();
  ASSERT_FALSE(one.empty());
  ASSERT_EQ(lines(one), 1u) << one;

  const uint64_t rssBefore = residentBytes();
  for (int i = 1; i < 1000; ++i) ASSERT_EQ(sq.WorstCompressedTxSize(bad, sizeof bad), -1);
  const std::string full = sq.error();
  EXPECT_EQ(lines(full), 1000u);
  EXPECT_EQ(full.size(), 1000 * one.size() + 999);  // one line per failure, no more

  for (int i = 1000; i < 20000; ++i) ASSERT_EQ(sq.WorstCompressedTxSize(bad, sizeof bad), -1);
  const std::string capped = sq.error();
  EXPECT_EQ(lines(capped), 1001u);
  EXPECT_EQ(capped.rfind("(19000 earlier errors dropped)\n" + one + "\n", 0), 0u) << capped.substr(0, 200);
  EXPECT_EQ(capped.size(), full.size() + std::string("(19000 earlier errors dropped)\n").size());
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // Growing with the square of the text, 20,000 failures took over 1 GB.
  EXPECT_LT(residentBytes() - std::min(rssBefore, residentBytes()), uint64_t{32} << 20);
#else
  (void)rssBefore;
#endif

  // A failing Write replaces everything; Reset clears it.
  EXPECT_FALSE(sq.Write(nullptr, 0));
  EXPECT_EQ(sq.error(), "when decoding input RLP block: EOF");
  ASSERT_EQ(sq.WorstCompressedTxSize(bad, sizeof bad), -1);
  EXPECT_EQ(sq.error(), "when decoding input RLP block: EOF\n" + one);
  sq.Reset();
  EXPECT_EQ(sq.Error(), nullptr);
}

TEST(Bounds, OversizedDictionariesAreRefusedUnread) {
  // Just over the limit and far over it (1 TiB: reading it would not end).
  // A device that never ends is no regular file (faults_test.cpp).
  const SparseFile justOver("just-over.bin", 4194305);
  const SparseFile huge("huge.bin", uintmax_t{1} << 40);
  for (const std::string& path : {justOver.path(), huge.path()}) {
    SCOPED_TRACE(path);
    host::Squeezer sq;
    EXPECT_FALSE(sq.init(131072, path));
    EXPECT_EQ(sq.error(), "dict size must be <= 4194304");

    host::Expander ex;
    ex.Init();
    EXPECT_EQ(ex.load(kDict + ":" + path), -1);
    const std::string one = "dictionary " + path + " is larger than 4194304 bytes, the most a compressor accepts";
    EXPECT_EQ(ex.error(), one + "\n" + one);  // once per checksum version, as any load failure
    EXPECT_EQ(ex.load(kDict), 1);             // still usable
  }
}

TEST(Bounds, ImpossibleLimitsFailInit) {
  host::Squeezer sq;
  for (const int64_t limit : {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{INT64_MIN}, kMinLimit - 1}) {
    SCOPED_TRACE(limit);
    EXPECT_FALSE(sq.init(limit, kDict));
    EXPECT_EQ(sq.error(), "blob limit " + std::to_string(limit) +
                              " is too small: the smallest blob that can hold a block takes 64 bytes");
  }
  // The limit is checked before the dictionary is read.
  EXPECT_FALSE(sq.init(0, "/nonexistent/dict.bin"));
  EXPECT_EQ(sq.error().rfind("blob limit 0 is too small", 0), 0u);
}

TEST(Bounds, TheSmallestLimitHoldsABlock) {
  // With a dictionary that holds the block's payload, the block compresses
  // to one back reference and its blob packs into two words.
  const Bytes block = testsupport::blockRlp(7, 7, {});
  auto decoded = ethereum::DecodeBlockRlp(block);
  ASSERT_TRUE(decoded.ok());
  common::Bytes dict;
  ASSERT_FALSE(blob::v1::EncodeBlockForCompression(*decoded, dict));
  dict.push_back(0xFE);
  dict.push_back(0xFF);
  const std::string path = tempPath("payload-dict.bin");
  ASSERT_FALSE(common::writeFile(path, dict));

  host::Squeezer sq;
  ASSERT_TRUE(sq.init(kMinLimit, path)) << sq.error();
  EXPECT_EQ(sq.Error(), nullptr);
  EXPECT_TRUE(sq.write(block)) << sq.error();
  EXPECT_EQ(sq.Len(), kMinLimit);
  const Bytes blob = sq.bytes();
  EXPECT_EQ(sq.Error(), nullptr);

  host::Expander ex;
  ex.Init();
  ASSERT_EQ(ex.load(path), 1);
  std::vector<uint8_t> out;
  EXPECT_GT(ex.decompress(blob, out, 4096), 0) << ex.error();
  std::filesystem::remove(path);
}

TEST(Bounds, ContextsRefuseTheSameWay) {
  host::Squeezer sq;
  using New = void* (*)(int64_t, const char*, char**);
  using NewFromDict = void* (*)(int64_t, const uint8_t*, size_t, char**);
  const auto squeezerNew = sq.lib.fn<New>("squeezer_new");
  const auto squeezerNewFromDict = sq.lib.fn<NewFromDict>("squeezer_new_from_dictionary");
  const auto squeezerFree = sq.lib.fn<void (*)(void*)>("squeezer_free");
  const auto stringFree = sq.lib.fn<void (*)(char*)>("squeezer_string_free");
  // The error text of a refused context, and nothing made.
  const auto refusal = [&](void* ctx, char* err) {
    EXPECT_EQ(ctx, nullptr);
    squeezerFree(ctx);
    std::string text = err ? err : "";
    stringFree(err);
    return text;
  };

  char* err = nullptr;
  void* ctx = squeezerNew(-1, kDict.c_str(), &err);
  EXPECT_EQ(refusal(ctx, err), "blob limit -1 is too small: the smallest blob that can hold a block takes 64 bytes");
  err = nullptr;
  ctx = squeezerNew(131072, "/dev/zero", &err);
  EXPECT_EQ(refusal(ctx, err), "open /dev/zero: a character device, not a regular file");
  const common::Bytes big(4194305, 0x11);
  err = nullptr;
  ctx = squeezerNewFromDict(131072, big.data(), big.size(), &err);
  EXPECT_EQ(refusal(ctx, err), "dict size must be <= 4194304");
  err = nullptr;
  void* ok = squeezerNew(kMinLimit, kDict.c_str(), &err);
  EXPECT_NE(ok, nullptr);
  squeezerFree(ok);

  host::Expander ex;
  const auto expanderNew = ex.lib.fn<void* (*)()>("expander_new");
  const auto expanderFree = ex.lib.fn<void (*)(void*)>("expander_free");
  const auto addDictionary = ex.lib.fn<int (*)(void*, const uint8_t*, size_t)>("expander_add_dictionary");
  const auto lastError = ex.lib.fn<const char* (*)(const void*)>("expander_last_error");
  void* ectx = expanderNew();
  ASSERT_NE(ectx, nullptr);
  EXPECT_EQ(addDictionary(ectx, big.data(), big.size()), -1);
  EXPECT_STREQ(lastError(ectx),
               "dictionary of 4194305 bytes is larger than 4194304 bytes, the most a compressor accepts");
  expanderFree(ectx);
}
