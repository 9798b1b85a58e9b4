// SPDX-License-Identifier: Apache-2.0
// The dictionary store: loading files under both versions, the conflict
// rule, lookups and their failure texts per library flavor.
#include "dictionary/store.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/file.hpp"
#include "common/hex.hpp"
#include "dictionary/checksum.hpp"

namespace {

using common::Bytes;
using common::Flavor;
namespace fs = std::filesystem;

// Gives each test its own directory for dictionary files and two dictionaries with different
// bytes.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so two tests of this fixture do not share files or
    // remove each other's directory.
    dir =
        fs::temp_directory_path() / ("store_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                     "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Returns the full path for Load. has() is true for a failure, so false here means the file was
  // written.
  std::string writeDict(const std::string& name, const Bytes& content) {
    const std::string path = (dir / name).string();
    EXPECT_FALSE(common::writeFile(path, content).has());
    return path;
  }

  // Reads the result without a check, so v must be a version that Checksum supports, 0 or 1.
  static common::Hash32 sum(const Bytes& d, uint16_t v) { return *dictionary::Checksum(d, v); }

  fs::path dir;
  const Bytes dictA = Bytes{'a', 'b', 'c', 0xFE, 0xFF};
  const Bytes dictB = Bytes(100, 0x42);
};

TEST_F(StoreTest, LoadFilesEveryDictionaryUnderBothVersions) {
  auto store = dictionary::NewStore();
  EXPECT_EQ(store.NbVersions(), 2u);
  // Three paths but two contents: a2 repeats the bytes of a, so it has the same checksum and must
  // not count as a conflict.
  const std::vector paths{writeDict("a", dictA), writeDict("b", dictB), writeDict("a2", dictA)};
  ASSERT_FALSE(store.Load(paths).has());
  for (uint16_t v : {uint16_t{0}, uint16_t{1}}) {
    EXPECT_EQ(store.Count(v), 2u);  // the copy of a is filed once
    for (const Bytes* d : {&dictA, &dictB}) {
      auto got = store.Get(sum(*d, v), v, Flavor::Expander);
      ASSERT_TRUE(got.ok()) << got.error().text();
      EXPECT_TRUE(std::equal(got->begin(), got->end(), d->begin(), d->end()));
    }
  }
  // Loading again changes nothing, and views handed out stay valid.
  const auto view = *store.Get(sum(dictA, 1), 1, Flavor::Expander);
  ASSERT_FALSE(store.Load(paths).has());
  // Fifty more entries make the storage of version 1 grow. The pointer comparison that follows
  // fails if growing moves the bytes of a dictionary already filed, since callers hold views into
  // them.
  for (int i = 0; i < 50; ++i) ASSERT_FALSE(store.Add(1, Bytes(32, static_cast<uint8_t>(i)), Bytes(10)).has());
  EXPECT_EQ(store.Get(sum(dictA, 1), 1, Flavor::Expander)->data(), view.data());
  EXPECT_TRUE(std::equal(view.begin(), view.end(), dictA.begin(), dictA.end()));
}

// Load goes through the files once per version and joins what fails, so one missing file gives the
// same text twice and two causes. Nothing is filed under either version.
TEST_F(StoreTest, MissingFileFailsOncePerVersion) {
  auto store = dictionary::NewStore();
  const std::string missing = (dir / "missing").string();
  // The expected text comes from readFile itself, so the test checks that Load passes it on
  // unchanged.
  const std::string readError = common::readFile(missing).error().text();
  auto e = store.Load(std::vector{missing});
  ASSERT_TRUE(e.has());
  EXPECT_EQ(e.text(), readError + "\n" + readError);
  EXPECT_EQ(e.causes().size(), 2u);
  EXPECT_EQ(store.Count(0) + store.Count(1), 0u);
}

TEST_F(StoreTest, DifferentBytesUnderOneChecksumConflict) {
  dictionary::Store store(2);
  // Add files bytes under the checksum it is given and does not compute it again. That lets the
  // test set up a conflict by hand, without two inputs that really share a checksum.
  const Bytes checksum(32, 0x07);
  ASSERT_FALSE(store.Add(1, checksum, dictA).has());
  ASSERT_FALSE(store.Add(1, checksum, dictA).has());  // equal bytes: fine
  auto e = store.Add(1, checksum, dictB);
  ASSERT_TRUE(e.has());
  EXPECT_EQ(e.text(), "unmatching dictionary found");
  // After the refused Add the first dictionary is still the one filed; a conflict does not
  // overwrite it.
  EXPECT_TRUE(std::equal(store.Get(checksum, 1, Flavor::Squeezer)->begin(),
                         store.Get(checksum, 1, Flavor::Squeezer)->end(), dictA.begin(), dictA.end()));

  // A Load pass that meets the conflict fails; the other pass still files.
  ASSERT_FALSE(store.Add(0, sum(dictA, 0), dictB).has());
  e = store.Load(std::vector{writeDict("a", dictA)});
  ASSERT_TRUE(e.has());
  EXPECT_EQ(e.text(), "unmatching dictionary found");
  EXPECT_TRUE(store.Get(sum(dictA, 1), 1, Flavor::Expander).ok());
}

// Two kinds of failure: a version the store has but without the checksum, where the text depends
// on the flavor, and a version beyond the store's range, where both flavors say the same.
TEST_F(StoreTest, LookupFailures) {
  auto single = dictionary::SingletonStore(dictA, 1);
  ASSERT_TRUE(single.ok());
  // A store made for version 1 also has a place for version 0, which is empty. The lookups of
  // version 0 below therefore miss the dictionary and not the version.
  EXPECT_EQ(single->NbVersions(), 2u);
  const auto sumA0 = sum(dictA, 0);
  struct Case {
    uint16_t version;
    Flavor flavor;
    std::string want;
  } cases[] = {
      {0, Flavor::Squeezer, "blob v0: no dictionary found in store with checksum " + common::toHex(sumA0)},
      {0, Flavor::Expander, "dictionary not found"},
      {2, Flavor::Squeezer, "unrecognized blob version"},
      {2, Flavor::Expander, "unrecognized blob version"},
  };
  for (const auto& c : cases) {
    auto r = single->Get(sumA0, c.version, c.flavor);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), c.want);
  }
  EXPECT_TRUE(single->Get(sum(dictA, 1), 1, Flavor::Squeezer).ok());

  // Version 2 has no checksum rule, so no store is made and the text is the one Checksum gives.
  auto bad = dictionary::SingletonStore(dictA, 2);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), "unsupported version");
}

// A store made for version 0 has one version, but Load files under both. It has to add version 1
// first and keep what version 0 already holds, which the last lookup checks.
TEST_F(StoreTest, LoadIntoAOneVersionStoreGrowsIt) {
  auto single = dictionary::SingletonStore(dictA, 0);
  ASSERT_TRUE(single.ok());
  EXPECT_EQ(single->NbVersions(), 1u);
  ASSERT_FALSE(single->Load(std::vector{writeDict("b", dictB)}).has());
  EXPECT_TRUE(single->Get(sum(dictB, 1), 1, Flavor::Expander).ok());
  EXPECT_TRUE(single->Get(sum(dictA, 0), 0, Flavor::Expander).ok());
}

}  // namespace
