// SPDX-License-Identifier: Apache-2.0
// Faults of the process-wide interface: its warning goes to stderr (never
// stdout), a block that fits no blob keeps the answer "full", dictionary
// paths must name regular files (refused without blocking), and oversized
// blocks are refused before they are decoded.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ethereum/types.hpp"
#include "host.hpp"
#include "support/blocks.hpp"
#include "support/fixtures.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kDict = testsupport::fixturePath("dict/dict.bin");

// What f writes to file descriptor fd.
template <typename F>
std::string captureFd(int fd, F&& f) {
  std::fflush(nullptr);
  char name[] = "/tmp/blob-capture-XXXXXX";
  const int tmp = mkstemp(name);
  const int saved = dup(fd);
  dup2(tmp, fd);
  f();
  std::fflush(nullptr);
  dup2(saved, fd);
  close(saved);
  close(tmp);
  std::ifstream in(name);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(name);
  return text;
}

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

}  // namespace

TEST(ProcessFaults, TheWarningGoesToStderr) {
  const Bytes block = testsupport::blockRlp(1, 1, {testsupport::dynamicFeeTx(0, Bytes(10000, 0))});
  host::Squeezer sq;
  ASSERT_TRUE(sq.init(4096, kDict));
  std::string err;
  const std::string out = captureFd(1, [&] { err = captureFd(2, [&] { EXPECT_TRUE(sq.write(block)); }); });
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("block size is larger than the blob Limit. This should be checked by the coordinator, keeping "
                     "the log for sanityblock size"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Limit4096\n"), std::string::npos) << err;
}

TEST(ProcessFaults, ABlockThatFitsNoBlobIsFull) {
  const Bytes empty = testsupport::blockRlp(7, 7, {});
  host::Squeezer sq;
  ASSERT_TRUE(sq.init(80, kDict));
  EXPECT_FALSE(sq.write(empty));
  EXPECT_EQ(sq.Error(), nullptr);
  EXPECT_FALSE(sq.canWrite(empty));
  EXPECT_EQ(sq.Error(), nullptr);
}

TEST(ProcessFaults, DictionaryPathsNameRegularFilesOnly) {
  const auto dir = std::filesystem::temp_directory_path() / ("blob-pkinds-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  alarm(60);  // a blocking open fails the test instead of hanging it
  for (const auto& [path, kind] :
       {std::pair<std::string, std::string>{fifo, "a FIFO"}, {"/dev/zero", "a character device"}}) {
    SCOPED_TRACE(path);
    const std::string want = "open " + path + ": " + kind + ", not a regular file";
    host::Squeezer sq;
    EXPECT_FALSE(sq.init(131072, path));
    EXPECT_EQ(sq.error(), want);
    host::Expander ex;
    ex.Init();
    EXPECT_EQ(ex.load(path), -1);
    EXPECT_EQ(ex.error(), want + "\n" + want);  // once per checksum version, as any load failure
  }
  alarm(0);
  std::filesystem::remove_all(dir);
}

TEST(ProcessFaults, OversizedBlocksAreRefusedBeforeDecoding) {
  // Signatures no sender can be recovered from: these answers come before recovery.
  const Bytes huge = testsupport::blockRlp(1, 1, {unsignedTx(size_t{5} << 20)});
  const Bytes large = testsupport::blockRlp(1, 1, {unsignedTx(800000)});
  host::Squeezer sq;
  ASSERT_TRUE(sq.init(131072, kDict));
  EXPECT_FALSE(sq.write(huge));
  EXPECT_EQ(sq.error(), "when writing block to compressor: input size must be <= 4194304");
  sq.Reset();
  EXPECT_FALSE(sq.write(large));  // full by content, no error
  EXPECT_EQ(sq.Error(), nullptr);
  EXPECT_FALSE(sq.canWrite(large));
  EXPECT_EQ(sq.Error(), nullptr);
}
