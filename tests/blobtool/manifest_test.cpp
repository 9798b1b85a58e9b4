// SPDX-License-Identifier: Apache-2.0
// The manifest writer under failure: a failure at each step of putting a blob
// into the folder leaves exactly the blobs the manifest lists, no temporary
// file, and a writer that goes on; a run that wrote no blob leaves no manifest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "blob/v1/blob_maker.hpp"
#include "common/file.hpp"
#include "manifest.hpp"
#include "support/fixtures.hpp"

namespace {

namespace fs = std::filesystem;
using blobtool::ManifestStep;
using blobtool::ManifestWriter;

// A scratch folder of this process: test runs of several checkouts share /tmp.
std::string scratch(const std::string& name) {
  return ::testing::TempDir() + "/" + name + "-" + std::to_string(::getpid());
}

// A real blob holding one mainnet block.
blobtool::FilledBlob oneBlob(size_t index) {
  auto maker = blob::v1::BlobMaker::NewBlobMaker(131072, testsupport::fixturePath("dict/dict.bin"));
  EXPECT_TRUE(maker) << maker.error().text();
  auto ok = (*maker)->Write(testsupport::readFixture("mainnet/14764013.rlp"), false);
  EXPECT_TRUE(ok && *ok);
  auto bytes = (*maker)->Bytes();
  EXPECT_TRUE(bytes);
  blobtool::FilledBlob b;
  b.index = index;
  b.bytes.assign(bytes->begin(), bytes->end());
  b.size = static_cast<int64_t>(b.bytes.size());
  b.packedSize = b.size;
  blobtool::BlockInfo info;
  info.source = "14764013.rlp";
  info.number = "14764013";
  info.hash = "0x00";
  b.blocks.push_back(info);
  return b;
}

// Every name in the folder.
std::set<std::string> names(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// The folder holds exactly the manifest and the blobs it lists, nothing else.
void expectConsistent(const std::string& dir, size_t wantBlobs) {
  auto listed = blobtool::readManifest(dir);
  ASSERT_TRUE(listed) << listed.error().text();
  std::set<std::string> want = {blobtool::kManifestName};
  for (const auto& e : *listed) want.insert(e.file);
  EXPECT_EQ(names(dir), want);
  EXPECT_EQ(listed->size(), wantBlobs);
  for (const auto& e : *listed) {
    auto bytes = common::readFile(dir + "/" + e.file);
    ASSERT_TRUE(bytes);
    EXPECT_FALSE(blobtool::checkManifestEntry(e.file, *bytes, e.sha256, e.size));
  }
}

class ManifestFault : public ::testing::TestWithParam<ManifestStep> {};

TEST_P(ManifestFault, FailedStepLeavesTheListedBlobs) {
  const std::string dir = scratch("manifest-fault-" + std::to_string(static_cast<int>(GetParam())));
  fs::remove_all(dir);
  auto w = ManifestWriter::Open(dir, false, 131072, false);
  ASSERT_TRUE(w) << w.error().text();
  ASSERT_FALSE(w->add(oneBlob(0)));
  expectConsistent(dir, 1);

  const ManifestStep failing = GetParam();
  w->setFaultHook(
      [&](ManifestStep s) { return s == failing ? common::Error("write: No space left on device") : common::Error{}; });
  const auto e = w->add(oneBlob(1));
  ASSERT_TRUE(e);
  EXPECT_EQ(e.text(), "write: No space left on device");
  expectConsistent(dir, 1);

  // The writer goes on where it was: the next blob is listed after the first.
  w->setFaultHook({});
  ASSERT_FALSE(w->add(oneBlob(1)));
  ASSERT_FALSE(w->finish(true));
  expectConsistent(dir, 2);
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(EachStep, ManifestFault,
                         ::testing::Values(ManifestStep::BlobTemp, ManifestStep::ManifestTemp, ManifestStep::BlobRename,
                                           ManifestStep::ManifestRename));

TEST(Manifest, NoBlobNoManifest) {
  const std::string parent = scratch("manifest-none");
  fs::remove_all(parent);
  fs::create_directories(parent);
  // A failed run into a folder it made removes the folder; into an existing
  // folder it leaves the folder as it found it.
  for (const std::string& dir : {parent + "/made", parent}) {
    auto w = ManifestWriter::Open(dir, false, 131072, false);
    ASSERT_TRUE(w);
    ASSERT_FALSE(w->finish(false));
    EXPECT_FALSE(w->written());
  }
  EXPECT_FALSE(fs::exists(parent + "/made"));
  EXPECT_TRUE(names(parent).empty());
  // A complete run without blobs (every block skipped) lists none.
  auto w = ManifestWriter::Open(parent, false, 131072, false);
  ASSERT_TRUE(w);
  ASSERT_FALSE(w->finish(true));
  expectConsistent(parent, 0);
  fs::remove_all(parent);
}

}  // namespace
