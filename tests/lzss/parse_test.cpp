// SPDX-License-Identifier: Apache-2.0
// The parse over a scripted source: what it asks and how it ends.
//
// The size estimate's hash chains answer positions in increasing order only
// and give up otherwise, so the parse must never ask its source a position
// twice or go back; and the symbols it emits must tile the input from the
// start position. The answers here are arbitrary functions of the position,
// so the lookahead takes every branch.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "common/io.hpp"
#include "lzss/parse.hpp"

namespace {

using common::Bytes;

struct answer {
  int length = -1;
  [[nodiscard]] int64_t savings() const noexcept { return length < 0 ? INT64_MIN : 8 * int64_t{length} - 30; }
};

// Answers from a hash of the position (some none, some long), records what
// is asked and emitted; gives up at giveUpAt, stops before stopAt.
struct scripted {
  using Answer = answer;
  explicit scripted(const Bytes& text) : d(text) {}
  const Bytes& d;
  int giveUpAt = -1;
  int stopAt = -1;
  bool reservedHasSource = true;
  std::vector<int> asked, steps;
  int covered = 0;  // bytes emitted

  bool bestAt(int at, answer& out) {
    asked.push_back(at);
    if (at == giveUpAt) return false;
    const uint32_t h = static_cast<uint32_t>(at) * 2654435761u >> 24;
    const int left = static_cast<int>(d.size()) - at;
    const bool reserved = !lzss::canEncodeSymbol(d[static_cast<size_t>(at)]);
    int len = h % 3 == 0 ? -1 : static_cast<int>(1 + h % 40);
    if (len > left) len = left;
    if (!reserved && len >= 0 && len < 4) len = -1;
    // A reserved byte has a reference, of any length, or none at all.
    if (reserved) len = reservedHasSource ? std::max(len, 1) : -1;
    out = answer{len};
    return true;
  }
  bool stopBefore(int i) const { return i == stopAt; }
  void step(int i) {
    EXPECT_TRUE(steps.empty() || steps.back() < i);
    steps.push_back(i);
  }
  void literal(uint8_t c) {
    EXPECT_TRUE(lzss::canEncodeSymbol(c));
    ++covered;
  }
  bool reservedAlone(int) {
    ++covered;
    return reservedHasSource;
  }
  void runCopy(int, int count) { covered += count; }
  void reference(int, const answer& b) {
    EXPECT_GE(b.length, 1);
    covered += b.length;
  }
};

std::vector<Bytes> inputs() {
  std::mt19937 rng(5);
  std::vector<Bytes> out = {{}, {0x41}, {0xFE}, Bytes(300, 0xFF), Bytes(159, 0x00), Bytes(160, 0x00)};
  for (int k = 0; k < 20; ++k) {
    Bytes d;
    while (d.size() < 3000) {
      const auto kind = rng() % 8;
      const uint8_t b = kind == 0 ? 0xFE : kind == 1 ? 0xFF : static_cast<uint8_t>(rng() % 6);
      d.insert(d.end(), kind == 2 ? 150 + rng() % 120 : 1 + rng() % 3, b);
    }
    out.push_back(d);
  }
  return out;
}

TEST(LzssParse, AsksEachPositionOnceInOrderAndTilesTheInput) {
  for (const Bytes& d : inputs()) {
    const int n = static_cast<int>(d.size());
    for (const int start : {0, n / 3}) {
      scripted src{d};
      const lzss::ParseEnd end = lzss::parse(d, start, src);
      ASSERT_EQ(end.status, lzss::ParseEnd::Status::Done);
      EXPECT_EQ(end.at, n);
      EXPECT_EQ(src.covered, n - start);
      for (size_t k = 1; k < src.asked.size(); ++k) ASSERT_LT(src.asked[k - 1], src.asked[k]) << n << " at " << k;
      if (n > start) {
        EXPECT_EQ(src.steps.front(), start);
      }
    }
  }
}

TEST(LzssParse, Ends) {
  const Bytes d = inputs().back();
  using Status = lzss::ParseEnd::Status;
  {
    // Never before the first step; otherwise before the asked step, if the
    // parse steps on it.
    scripted probe{d};
    (void)lzss::parse(d, 0, probe);
    const int second = probe.steps.at(1);
    scripted first{d};
    first.stopAt = 0;
    EXPECT_EQ(lzss::parse(d, 0, first).status, Status::Done);
    scripted src{d};
    src.stopAt = second;
    const lzss::ParseEnd end = lzss::parse(d, 0, src);
    EXPECT_EQ(end.status, Status::Stopped);
    EXPECT_EQ(end.at, second);
    EXPECT_EQ(src.covered, second);
  }
  {
    scripted probe{d};
    (void)lzss::parse(d, 0, probe);
    scripted src{d};
    src.giveUpAt = probe.asked.at(probe.asked.size() / 2);
    const lzss::ParseEnd end = lzss::parse(d, 0, src);
    EXPECT_EQ(end.status, Status::GaveUp);
    EXPECT_EQ(end.at, src.giveUpAt);
  }
  // A reserved byte without a source: alone, and at the head of a run.
  for (const Bytes& r : {Bytes{0x41, 0xFE, 0x41}, Bytes(200, 0xFF)}) {
    scripted src{r};
    src.reservedHasSource = false;
    const lzss::ParseEnd end = lzss::parse(r, 0, src);
    EXPECT_EQ(end.status, Status::NoSource);
    EXPECT_EQ(end.at, r[0] == 0x41 ? 1 : 0);
  }
}

}  // namespace
