// SPDX-License-Identifier: Apache-2.0
// squeezer_split_unit and expander_join_unit: a blob of two EIP-4844 blobs
// made by the squeezer, split, joined and read back the same; the snprintf
// answer; and a failure's text handed out through err.
#define BLOBCODEC_NO_LEGACY_API
#include "expander.h"
#include "squeezer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/blocks.hpp"
#include "support/fixtures.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
// Bytes in one EIP-4844 blob. The error texts below follow from it: 3 * 131072 + 32 = 393248.
constexpr size_t kBlob = 131072;

// One deleter overloaded for both context types, so each handle goes back to the library that made
// it, also when an ASSERT leaves the test early.
struct Free {
  void operator()(squeezer_ctx* c) const noexcept { squeezer_free(c); }
  void operator()(expander_ctx* c) const noexcept { expander_free(c); }
};

// Decompresses in two calls: a null buffer of size 0 only asks for the size, then a buffer of
// exactly that size is filled. The second call must return the same count.
Bytes decompress(expander_ctx* ex, const Bytes& blob) {
  const int64_t n = expander_decompress(ex, blob.data(), blob.size(), nullptr, 0);
  EXPECT_GT(n, 0) << expander_last_error(ex);
  Bytes out(static_cast<size_t>(n));
  EXPECT_EQ(expander_decompress(ex, blob.data(), blob.size(), out.data(), out.size()), n);
  return out;
}

TEST(Unit, TwoBlobsFromTheSqueezerReadBackTheSame) {
  std::unique_ptr<squeezer_ctx, Free> sq(squeezer_new(2 * kBlob, BLOB_DICT, nullptr));
  ASSERT_NE(sq, nullptr);
  // Blocks are written in fixture order until the squeezer answers anything but 1, so the blob is
  // filled as far as that order allows.
  for (const auto& file : testsupport::mainnetBlockFiles()) {
    const Bytes b = testsupport::mainnetBlockWithoutBlobTxs(file);
    if (squeezer_write(sq.get(), b.data(), b.size()) != 1) break;
  }
  Bytes blob(static_cast<size_t>(squeezer_len(sq.get())));
  ASSERT_EQ(squeezer_bytes(sq.get(), blob.data(), blob.size()), 0);
  // A blob that fits a single EIP-4844 blob would leave the second half of the unit untested, so
  // the test stops here.
  ASSERT_GT(blob.size(), kBlob) << "the fixtures fill more than one EIP-4844 blob";

  char* err = nullptr;
  // The size asked for is that of the whole unit, 2 * 131072 = 262144, although the blob itself
  // may be shorter.
  ASSERT_EQ(squeezer_split_unit(blob.data(), blob.size(), 2, nullptr, 0, &err, nullptr), int64_t{2 * kBlob});
  EXPECT_EQ(err, nullptr);
  Bytes unit(2 * kBlob);
  ASSERT_EQ(squeezer_split_unit(blob.data(), blob.size(), 2, unit.data(), unit.size(), &err, nullptr),
            int64_t{2 * kBlob});
  Bytes joined(unit.size());
  const int64_t n = expander_join_unit(unit.data(), unit.size(), joined.data(), joined.size(), &err, nullptr);
  // The join has to find the blob's own length again, not the unit's. The output buffer is as
  // large as the unit, an upper bound, and is cut to n afterwards.
  ASSERT_EQ(n, static_cast<int64_t>(blob.size())) << (err ? err : "");
  joined.resize(static_cast<size_t>(n));
  EXPECT_EQ(joined, blob);

  std::unique_ptr<expander_ctx, Free> ex(expander_new());
  ASSERT_EQ(expander_load_dictionaries(ex.get(), BLOB_DICT), 1);
  EXPECT_EQ(decompress(ex.get(), joined), decompress(ex.get(), blob));
  // The padded unit reads the same too: the expander skips trailing zero words.
  EXPECT_EQ(decompress(ex.get(), unit), decompress(ex.get(), blob));
}

TEST(Unit, FailuresComeBackThroughErr) {
  // 32 bytes more than three blobs: too long for a split into 3, and no whole number of blobs for
  // the join, so one buffer makes both calls fail.
  const Bytes three(3 * kBlob + 32, 0);
  char* err = nullptr;
  int code = 0;
  EXPECT_EQ(squeezer_split_unit(three.data(), three.size(), 3, nullptr, 0, &err, &code), -1);
  EXPECT_EQ(code, BLOBCODEC_ERROR_INVALID_ARGUMENT);
  ASSERT_NE(err, nullptr);
  EXPECT_STREQ(err, "a blob of 393248 bytes does not fit 3 blobs of 131072 bytes");
  // The text belongs to the caller and is freed before the next call overwrites err, each time by
  // the library that returned it.
  squeezer_string_free(err);
  EXPECT_EQ(expander_join_unit(three.data(), three.size(), nullptr, 0, &err, nullptr), -1);
  ASSERT_NE(err, nullptr);
  EXPECT_STREQ(err, "a unit of 393248 bytes is not 1 to 6 blobs of 131072 bytes");
  expander_string_free(err);
  EXPECT_EQ(expander_join_unit(nullptr, 5, nullptr, 0, nullptr, nullptr), -1);  // err may be NULL
  // A result that does not fit: its size, nothing written.
  const Bytes one(kBlob, 0);
  // err still holds the pointer freed above, so the null check after this call shows that a call
  // without failure resets it.
  EXPECT_EQ(expander_join_unit(one.data(), one.size(), nullptr, 0, &err, nullptr), 0);
  EXPECT_EQ(err, nullptr);
}

}  // namespace
