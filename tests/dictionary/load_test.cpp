// SPDX-License-Identifier: Apache-2.0
// Filing dictionaries from a colon-separated list and from bytes: the list
// splitting rule, bytes filed exactly as the same file, and the not-found
// error that names the checksum a blob needs.
#include "dictionary/load.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "common/file.hpp"
#include "common/hex.hpp"
#include "dictionary/checksum.hpp"
#include "lzss/priming.hpp"

namespace {

using common::Bytes;

TEST(SplitPathList, KeepsEmptyEntries) {
  const struct {
    const char* list;
    std::vector<std::string> want;
  } cases[] = {
      {"", {""}},           {"a", {"a"}},      {"a:b", {"a", "b"}},
      {"a:", {"a", ""}},    {":a", {"", "a"}}, {"a::b", {"a", "", "b"}},
      {"::", {"", "", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(dictionary::SplitPathList(c.list), c.want) << c.list;
}

TEST(LoadBytes, FilesLikeTheSameFile) {
  const auto path = (std::filesystem::temp_directory_path() / ("load_test_" + std::to_string(::getpid()))).string();
  for (const Bytes& dict : {Bytes{'p', 'l', 'a', 'i', 'n'}, Bytes{'h', 'a', 's', 0xFE, 0xFF}}) {
    ASSERT_FALSE(common::writeFile(path, dict).has());
    dictionary::Store fromFile = dictionary::NewStore();
    auto n = dictionary::LoadPathList(fromFile, path + ":" + path);
    ASSERT_TRUE(n.ok()) << n.error().text();
    EXPECT_EQ(*n, 2u);
    dictionary::Store fromBytes = dictionary::NewStore();
    ASSERT_FALSE(dictionary::LoadBytes(fromBytes, dict).has());
    ASSERT_FALSE(dictionary::LoadBytes(fromBytes, dict).has());  // the same bytes twice do not conflict
    for (const uint16_t v : {uint16_t{0}, uint16_t{1}}) EXPECT_EQ(fromBytes.Count(v), fromFile.Count(v)) << v;
    const Bytes augmented = lzss::AugmentDict(dict);
    EXPECT_TRUE(fromBytes.Get(*dictionary::Checksum(augmented, 1), 1, common::Flavor::Expander).ok());
    EXPECT_TRUE(fromBytes.Get(*dictionary::Checksum(dict, 0), 0, common::Flavor::Expander).ok());
  }
  std::filesystem::remove(path);
  dictionary::Store s = dictionary::NewStore();
  EXPECT_FALSE(dictionary::LoadPathList(s, "").ok());  // an empty entry names no file
}

TEST(NamingMissingChecksum, OnlyTheExpanderNotFoundGainsTheChecksum) {
  const dictionary::Store empty = dictionary::NewStore();
  const Bytes sum(32, 0xAB);
  auto e = empty.Get(sum, 1, common::Flavor::Expander).error();
  EXPECT_EQ(e.text(), "dictionary not found");  // the text itself stays
  EXPECT_EQ(dictionary::NamingMissingChecksum(e).text(),
            "dictionary not found: blob v1 needs the dictionary with checksum " + common::toHex(sum));
  const common::Error other("unrecognized blob version");
  EXPECT_TRUE(dictionary::NamingMissingChecksum(other).sameAs(other));
}

}  // namespace
