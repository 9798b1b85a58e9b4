// SPDX-License-Identifier: Apache-2.0
// Bounded whole-file reads: the size limit is exact, and a file over it is
// refused without being read whole, also when it has no size (a device).
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/file.hpp"

namespace {

std::string tempFile(const std::string& name, size_t size) {
  const auto p = std::filesystem::temp_directory_path() / ("file-" + std::to_string(::getpid()) + "-" + name);
  EXPECT_FALSE(common::writeFile(p.string(), common::Bytes(size, 0x5A)));
  return p.string();
}

}  // namespace

TEST(ReadFile, BoundIsExact) {
  const common::Error tooLarge("too large");
  const std::string at = tempFile("at", 100'000);
  auto r = common::readFile(at, 100'000, tooLarge);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->size(), 100'000u);
  r = common::readFile(at, 99'999, tooLarge);
  EXPECT_TRUE(r.error().sameAs(tooLarge));
  std::filesystem::remove(at);

  r = common::readFile("/nonexistent/file", 10, tooLarge);
  EXPECT_EQ(r.error().text(), "open /nonexistent/file: no such file or directory");
}

TEST(ReadFile, EndlessDeviceIsCutOff) {
  const common::Error tooLarge("too large");
  auto r = common::readFile("/dev/zero", 1'000'000, tooLarge);
  EXPECT_TRUE(r.error().sameAs(tooLarge));
}
