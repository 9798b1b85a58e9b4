// SPDX-License-Identifier: Apache-2.0
// Faults of the context interface, one table per behaviour: blocks that fit
// no blob, the warning sink, dictionary paths that name no regular file,
// blocks refused by their size before they are decoded, load errors told
// once, dropping blob transactions, and out of memory under an address-space
// limit (in a forked child).
#define BLOBCODEC_NO_LEGACY_API
#include "expander.h"
#include "squeezer.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "blob/v1/blob_maker.hpp"
#include "contexts.hpp"
#include "ethereum/codec.hpp"
#include "support/blocks.hpp"
#include "support/fixtures.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

using capi_test::Expander;
using capi_test::kDict;
using capi_test::Squeezer;

Squeezer newSqueezer(int64_t limit) {
  char* err = nullptr;
  Squeezer sq(squeezer_new(limit, kDict.c_str(), &err));
  EXPECT_NE(sq, nullptr) << (err ? err : "");
  squeezer_string_free(err);
  return sq;
}

std::string lastError(const squeezer_ctx* c) {
  const char* e = squeezer_last_error(c);
  return e ? e : "";
}

// A type-2 transaction whose signature no sender can be recovered from
// (S = 0), carrying `data`.
ethereum::Transaction unsignedTx(size_t dataLen) {
  ethereum::DynamicFeeTx t;
  t.ChainID = ethereum::BigInt::fromU64(1);
  t.Gas = 21000;
  t.To = ethereum::EthAddress{};
  t.Data.assign(dataLen, 0x5A);
  t.V = ethereum::BigInt::fromU64(0);
  t.R = ethereum::BigInt::fromU64(1);
  t.S = ethereum::BigInt::fromU64(0);
  return ethereum::Transaction(t);
}

// Runs f in a forked child; its exit status (or 128 + signal).
template <typename F>
int inChild(F&& f) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(f());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Everything written to stdout and stderr while f runs.
template <typename F>
std::string captureOutput(F&& f) {
  std::fflush(nullptr);
  char name[] = "/tmp/blob-capture-XXXXXX";
  const int fd = mkstemp(name);
  const int out = dup(1);
  const int err = dup(2);
  dup2(fd, 1);
  dup2(fd, 2);
  f();
  std::fflush(nullptr);
  dup2(out, 1);
  dup2(err, 2);
  close(out);
  close(err);
  close(fd);
  std::ifstream in(name);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(name);
  return text;
}

}  // namespace

TEST(Faults, MinimumLimitIsOneNumber) { EXPECT_EQ(blob::v1::MinBlobLimit(), SQUEEZER_MIN_DATA_LIMIT); }

// A block that no blob of the limit can take is an error of the context
// interface, never "full" forever; a blob that holds others answers full.
TEST(Faults, BlocksThatFitNoBlobAreErrors) {
  const Bytes empty = testsupport::blockRlp(7, 7, {});
  const Bytes big = testsupport::blockRlp(1, 1, {testsupport::dynamicFeeTx(0, Bytes(14000, 0))});
  Bytes random(14000);
  std::mt19937 rng(7);
  for (auto& b : random) b = static_cast<uint8_t>(rng());
  const Bytes incompressible = testsupport::blockRlp(1, 1, {testsupport::dynamicFeeTx(0, random)});
  struct Case {
    const char* name;
    int64_t limit;
    const Bytes& block;
    std::string error;  // empty: the block fits
  };
  const Case cases[] = {
      // The smallest blob that holds an empty block whose hash the
      // dictionary lacks takes three words.
      {"empty block, limit 64", 64, empty,
       "block does not fit an empty blob: it needs 96 bytes packed, the limit is 64"},
      {"empty block, limit 95", 95, empty,
       "block does not fit an empty blob: it needs 96 bytes packed, the limit is 95"},
      {"empty block, limit 96", 96, empty, ""},
      {"14 KB of zeros, limit 3000", 3000, big, ""},
      {"14 KB that does not compress, limit 3000", 3000, incompressible,
       "block does not fit an empty blob: it needs 14272 bytes packed, the limit is 3000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sq = newSqueezer(c.limit);
    const int want = c.error.empty() ? 1 : -1;
    EXPECT_EQ(squeezer_can_write(sq.get(), c.block.data(), c.block.size()), want);
    EXPECT_EQ(lastError(sq.get()), c.error);
    EXPECT_EQ(squeezer_write(sq.get(), c.block.data(), c.block.size()), want);
    EXPECT_EQ(lastError(sq.get()), c.error);
    EXPECT_EQ(squeezer_last_error_code(sq.get()), c.error.empty() ? BLOBCODEC_OK : BLOBCODEC_ERROR_BLOCK_TOO_LARGE);
    EXPECT_EQ(squeezer_len(sq.get()) > 0, c.error.empty());
  }
  // Behind another block the answer is "full"; after a reset, the error.
  auto sq = newSqueezer(3000);
  ASSERT_EQ(squeezer_write(sq.get(), empty.data(), empty.size()), 1);
  EXPECT_EQ(squeezer_write(sq.get(), incompressible.data(), incompressible.size()), 0);
  EXPECT_EQ(squeezer_last_error(sq.get()), nullptr);
  ASSERT_EQ(squeezer_reset(sq.get()), 0);
  EXPECT_EQ(squeezer_write(sq.get(), incompressible.data(), incompressible.size()), -1);
  EXPECT_EQ(squeezer_write(sq.get(), empty.data(), empty.size()), 1);  // still usable
}

TEST(Faults, WarningsGoToTheHostsSinkOnly) {
  // 10 KB of zeros: the payload is larger than the limit, its compressed form is not.
  const Bytes block = testsupport::blockRlp(1, 1, {testsupport::dynamicFeeTx(0, Bytes(10000, 0))});
  std::vector<std::string> seen;
  const auto collect = [](void* user, const char* text) {
    static_cast<std::vector<std::string>*>(user)->push_back(text);
  };
  auto sq = newSqueezer(4096);
  // No sink: nothing is printed anywhere.
  EXPECT_EQ(captureOutput([&] { EXPECT_EQ(squeezer_write(sq.get(), block.data(), block.size()), 1); }), "");
  ASSERT_EQ(squeezer_set_warning_sink(sq.get(), collect, &seen), 0);
  const std::string printed = captureOutput([&] {
    EXPECT_EQ(squeezer_can_write(sq.get(), block.data(), block.size()), 1);
    EXPECT_EQ(squeezer_write(sq.get(), block.data(), block.size()), 1);
  });
  EXPECT_EQ(printed, "");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].rfind("block size is larger than the blob Limit. This should be checked by the coordinator, "
                          "keeping the log for sanityblock size",
                          0),
            0u);
  EXPECT_TRUE(seen[0].ends_with("Limit4096")) << seen[0];
  ASSERT_EQ(squeezer_set_warning_sink(sq.get(), nullptr, nullptr), 0);
  EXPECT_EQ(squeezer_write(sq.get(), block.data(), block.size()), 1);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(squeezer_set_warning_sink(nullptr, collect, &seen), -1);
}

// A dictionary path must name a regular file: a FIFO with no writer would
// block the open, and one with a writer would hand over its bytes.
TEST(Faults, DictionaryPathsNameRegularFilesOnly) {
  const auto dir = std::filesystem::temp_directory_path() / ("blob-kinds-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string sock = (dir / "sock").string();
  const int sfd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
  ASSERT_EQ(bind(sfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  struct Case {
    std::string path;
    std::string want;
  };
  const Case cases[] = {{fifo, "open " + fifo + ": a FIFO, not a regular file"},
                        {"/dev/zero", "open /dev/zero: a character device, not a regular file"},
                        {sock, "open " + sock + ": a socket, not a regular file"},
                        {dir.string(), "read " + dir.string() + ": is a directory"}};
  alarm(60);  // a blocking open fails the test instead of hanging it
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string& want = c.want;
    char* err = nullptr;
    Squeezer sq(squeezer_new(131072, c.path.c_str(), &err));
    EXPECT_EQ(sq, nullptr);
    EXPECT_EQ(err ? std::string(err) : "", want);
    squeezer_string_free(err);
    Expander ex(expander_new());
    EXPECT_EQ(expander_load_dictionaries(ex.get(), c.path.c_str()), -1);
    EXPECT_EQ(expander_last_error(ex.get()), want);
    EXPECT_EQ(expander_last_error_code(ex.get()), BLOBCODEC_ERROR_DICTIONARY);
  }
  alarm(0);
  close(sfd);
  std::filesystem::remove_all(dir);
}

// A failed load names each failure once.
TEST(Faults, LoadErrorsAreToldOnce) {
  struct Case {
    std::string paths;
    std::string error;
  };
  const Case cases[] = {
      {"missing", "open missing: no such file or directory"},
      {"", "open : no such file or directory"},
      {kDict + ":missing", "open missing: no such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.paths);
    Expander ex(expander_new());
    EXPECT_EQ(expander_load_dictionaries(ex.get(), c.paths.c_str()), -1);
    EXPECT_EQ(expander_last_error(ex.get()), c.error);
  }
}

// Size bounds the block's encoding proves are checked before it is decoded
// or any sender recovered: these blocks carry a signature no sender can be
// recovered from, so an answer other than the recovery error shows that
// nothing was recovered.
TEST(Faults, OversizedBlocksAreRefusedBeforeDecoding) {
  const Bytes huge = testsupport::blockRlp(1, 1, {unsignedTx(size_t{5} << 20)});  // past the 4 MiB input bound
  const Bytes large = testsupport::blockRlp(1, 1, {unsignedTx(800000)});          // past the content cap
  const Bytes small = testsupport::blockRlp(1, 1, {unsignedTx(1000)});            // neither: recovery fails
  const std::string inputBound = "when writing block to compressor: input size must be <= 4194304";
  struct Case {
    const char* name;
    const Bytes& block;
    int write;  // squeezer_write's answer
    std::string error;
  };
  const Case cases[] = {
      {"5 MiB of calldata", huge, -1, inputBound},
      {"800 KB of calldata", large, -1,
       "block does not fit an empty blob: its content takes at least 800094 bytes, more than the 780000 a blob holds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sq = newSqueezer(131072);
    EXPECT_EQ(squeezer_write(sq.get(), c.block.data(), c.block.size()), c.write);
    EXPECT_EQ(lastError(sq.get()), c.error);
  }
  auto sq = newSqueezer(131072);
  EXPECT_EQ(squeezer_write(sq.get(), small.data(), small.size()), -1);
  EXPECT_EQ(lastError(sq.get()).rfind("when re-encoding block for compression: could not encode transaction #0: ", 0),
            0u)
      << lastError(sq.get());
  // The estimate's bound too.
  EXPECT_EQ(squeezer_worst_compressed_block_size(sq.get(), large.data(), large.size()), -1);
  EXPECT_EQ(lastError(sq.get()), "input size must be <= 262144");
}

TEST(Faults, DropBlobTransactions) {
  auto sq = newSqueezer(131072);
  for (const char* file : {"mainnet/19426587.rlp", "mainnet/14764013.rlp"}) {
    SCOPED_TRACE(file);
    const Bytes block = testsupport::readFixture(file);
    const Bytes want = testsupport::mainnetBlockWithoutBlobTxs(file);
    size_t dropped = 99;
    const int64_t size = squeezer_drop_blob_txs(sq.get(), block.data(), block.size(), nullptr, 0, &dropped);
    ASSERT_EQ(size, static_cast<int64_t>(want.size())) << lastError(sq.get());
    Bytes out(want.size() - 1, 0xEE);
    EXPECT_EQ(squeezer_drop_blob_txs(sq.get(), block.data(), block.size(), out.data(), out.size(), nullptr), size);
    EXPECT_EQ(out, Bytes(want.size() - 1, 0xEE));  // too small: not written
    out.assign(want.size(), 0);
    EXPECT_EQ(squeezer_drop_blob_txs(sq.get(), block.data(), block.size(), out.data(), out.size(), &dropped), size);
    EXPECT_EQ(out, want);
    auto before = ethereum::DecodeBlockRlp(block);
    auto after = ethereum::DecodeBlockRlp(out);
    ASSERT_TRUE(before.ok() && after.ok());
    EXPECT_EQ(dropped, before->Transactions.size() - after->Transactions.size());
    EXPECT_EQ(before->Hash(), after->Hash());
    EXPECT_EQ(squeezer_write(sq.get(), out.data(), out.size()), 1) << lastError(sq.get());
  }
  const uint8_t bad[] = {0xC1};
  EXPECT_EQ(squeezer_drop_blob_txs(sq.get(), bad, sizeof bad, nullptr, 0, nullptr), -1);
  EXPECT_NE(lastError(sq.get()), "");
  EXPECT_EQ(squeezer_drop_blob_txs(nullptr, bad, sizeof bad, nullptr, 0, nullptr), -1);
}

// Out of memory comes back as a failure with a text, never as an abort. Each
// case runs in a fresh process (this program again, with BLOB_OOM_CASE set,
// so no heap freed by earlier tests serves the allocations), whose address
// space is capped just above what it holds: the large allocations of a new
// context, a big block or a decompression result then fail. Once capped, the
// case itself allocates nothing.
namespace {

bool capAddressSpace(size_t headroom) {
  mallopt(M_MMAP_THRESHOLD, 64 << 10);  // large allocations map new memory
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  if (!(statm >> pages)) return false;
  const rlim_t cap = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + headroom;
  const rlimit lim{cap, cap};
  return setrlimit(RLIMIT_AS, &lim) == 0;
}

int outOfMemoryCase(int which) {
  const Bytes block = testsupport::blockRlp(1, 1, {testsupport::dynamicFeeTx(0, Bytes(700000, 0))});
  switch (which) {
    case 0: {  // a new context needs its compressor's buffers
      if (!capAddressSpace(size_t{64} << 10)) return 10;
      char* err = nullptr;
      if (squeezer_new(131072, kDict.c_str(), &err) != nullptr) return 11;
      return err != nullptr && std::strcmp(err, "squeezer: out of memory") == 0 ? 0 : 12;
    }
    case 1: {  // a write whose block needs more than is left
      auto sq = newSqueezer(131072);
      if (!sq || !capAddressSpace(size_t{128} << 10)) return 10;
      if (squeezer_write(sq.get(), block.data(), block.size()) != -1) return 11;
      if (std::strcmp(squeezer_last_error(sq.get()), "squeezer: out of memory") != 0) return 12;
      if (squeezer_last_error_code(sq.get()) != BLOBCODEC_ERROR_OUT_OF_MEMORY) return 13;
      sq.release();  // freeing is fine too, but nothing more is needed
      return 0;
    }
    default: {  // the expander's result
      auto sq = newSqueezer(131072);
      if (!sq || squeezer_write(sq.get(), block.data(), block.size()) != 1) return 10;
      Bytes blob(static_cast<size_t>(squeezer_len(sq.get())));
      if (squeezer_bytes(sq.get(), blob.data(), blob.size()) != 0) return 11;
      Expander ex(expander_new());
      if (expander_load_dictionaries(ex.get(), kDict.c_str()) != 1) return 12;
      if (!capAddressSpace(size_t{256} << 10)) return 13;
      if (expander_decompress(ex.get(), blob.data(), blob.size(), nullptr, 0) != -1) return 14;
      return std::strcmp(expander_last_error(ex.get()), "expander: out of memory") == 0 ? 0 : 15;
    }
  }
}

}  // namespace

TEST(FaultsChild, OutOfMemoryCase) {
  const char* which = std::getenv("BLOB_OOM_CASE");
  if (which == nullptr) GTEST_SKIP() << "run by Faults.OutOfMemoryIsAnError";
  std::fflush(nullptr);
  _exit(outOfMemoryCase(std::atoi(which)));
}

TEST(Faults, OutOfMemoryIsAnError) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve the address space up front";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "the sanitizers reserve the address space up front";
#endif
#endif
  if (!std::filesystem::exists("/proc/self/exe")) GTEST_SKIP() << "needs /proc (Linux)";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    EXPECT_EQ(inChild([&] {
                const std::string n = std::to_string(which);
                setenv("BLOB_OOM_CASE", n.c_str(), 1);
                execl(self.c_str(), self.c_str(), "--gtest_filter=FaultsChild.OutOfMemoryCase", nullptr);
                return 127;
              }),
              0);
  }
}
