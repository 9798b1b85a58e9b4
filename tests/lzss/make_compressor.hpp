// SPDX-License-Identifier: Apache-2.0
// The lzss tests' one way to make a compressor: over a dictionary the test
// expects to be accepted (a refusal fails the test with its text).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "lzss/compressor.hpp"

namespace lzsstest {

inline std::unique_ptr<lzss::Compressor> make(common::ByteView dict) {
  auto r = lzss::NewCompressor(dict);
  EXPECT_TRUE(r.ok()) << r.error().text();
  return std::move(r).value();
}

}  // namespace lzsstest
