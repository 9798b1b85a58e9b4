// SPDX-License-Identifier: Apache-2.0
// Dictionary training: determinism, the reserved bytes, the budget, the
// whole set when it fits, and that recurring strings win over noise.
#include "dictionary/train.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "dictionary/checksum.hpp"
#include "lzss/compressor.hpp"
#include "lzss/priming.hpp"
#include "lzss/stream.hpp"

namespace {

using common::Bytes;
using common::ByteView;

Bytes noise(std::mt19937_64& rng, size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng() % 0xFE);  // no reserved bytes
  return b;
}

bool contains(const Bytes& hay, const Bytes& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

bool hasReserved(const Bytes& d) {
  return std::find(d.begin(), d.end(), 0xFE) != d.end() && std::find(d.begin(), d.end(), 0xFF) != d.end();
}

// A chain of blocks: each block is noise with a few of `recurring` strings
// placed at random spots, more than a selection window apart.
struct Chain {
  std::vector<Bytes> recurring;
  std::vector<Bytes> blocks;
  std::vector<ByteView> views() const { return {blocks.begin(), blocks.end()}; }
};

Chain makeChain(size_t nbStrings, size_t stringLen, size_t nbBlocks, size_t perBlock, uint64_t seed) {
  std::mt19937_64 rng(seed);
  Chain c;
  for (size_t i = 0; i < nbStrings; ++i) c.recurring.push_back(noise(rng, stringLen));
  for (size_t b = 0; b < nbBlocks; ++b) {
    Bytes block;
    for (size_t k = 0; k < perBlock; ++k) {
      const auto gap = noise(rng, 260 + rng() % 200);
      block.insert(block.end(), gap.begin(), gap.end());
      const auto& s = c.recurring[rng() % nbStrings];
      block.insert(block.end(), s.begin(), s.end());
    }
    c.blocks.push_back(std::move(block));
  }
  return c;
}

TEST(Train, SameInputSameBytes) {
  const Chain c = makeChain(50, 48, 30, 12, 1);
  auto a = dictionary::Train(c.views(), 4096);
  auto b = dictionary::Train(c.views(), 4096);
  ASSERT_TRUE(a.ok()) << a.error().text();
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(*a, *b);
}

TEST(Train, HoldsReservedBytesWithinBudget) {
  const Chain c = makeChain(50, 48, 30, 12, 2);
  for (size_t size : {size_t{2}, size_t{3}, size_t{100}, size_t{4096}, size_t{65536}, size_t{1} << 20}) {
    auto d = dictionary::Train(c.views(), size);
    ASSERT_TRUE(d.ok()) << d.error().text();
    EXPECT_LE(d->size(), size) << size;
    EXPECT_TRUE(hasReserved(*d)) << size;
    // The file is its own augmented form: both sides checksum the same bytes.
    EXPECT_EQ(lzss::AugmentDict(*d), *d) << size;
  }
}

TEST(Train, SmallTrainingSetIsReturnedWholeAndDeduplicated) {
  const Bytes a = {1, 2, 3, 0xFE, 4}, b = {5, 0xFF, 6}, empty;
  const std::vector<ByteView> samples = {a, b, a, empty, b};
  auto d = dictionary::Train(samples, 64);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(*d, (Bytes{1, 2, 3, 0xFE, 4, 5, 0xFF, 6}));
  // Lacking the reserved bytes, they are appended; without room, the oldest
  // bytes make way.
  const Bytes plain = {1, 2, 3, 4, 5};
  const std::vector<ByteView> one = {plain};
  EXPECT_EQ(*dictionary::Train(one, 7), (Bytes{1, 2, 3, 4, 5, 0xFE, 0xFF}));
  EXPECT_EQ(*dictionary::Train(one, 5), (Bytes{3, 4, 5, 0xFE, 0xFF}));
  EXPECT_EQ(*dictionary::Train({}, 16), (Bytes{0xFE, 0xFF}));
}

TEST(Train, RecurringStringsComeBeforeNoise) {
  const size_t nbStrings = 300, len = 40;
  const Chain c = makeChain(nbStrings, len, 250, 10, 3);
  // Room for every recurring string and little else.
  const size_t size = nbStrings * len + nbStrings * len / 10;
  auto d = dictionary::Train(c.views(), size);
  ASSERT_TRUE(d.ok());
  size_t recurring = 0, found = 0;
  for (const auto& s : c.recurring) {
    const auto in = std::count_if(c.blocks.begin(), c.blocks.end(), [&](const Bytes& b) { return contains(b, s); });
    if (in < 2) continue;  // placed in one block only: it does not recur
    ++recurring;
    found += contains(*d, s);
  }
  EXPECT_GT(recurring, nbStrings * 9 / 10);
  EXPECT_EQ(found, recurring);
}

TEST(Train, DriftingChainKeepsTheNewestBytes) {
  // Each block repeats strings of the last 100 blocks only: what the
  // next block repeats lies in the newest bytes, while the greedy picks
  // would hold the oldest recurring strings. The held-out check sees it.
  std::mt19937_64 rng(5);
  constexpr size_t kBlocks = 601, kRecent = 100, kLen = 48;
  std::vector<Bytes> strings, blocks;
  for (size_t b = 0; b < kBlocks; ++b) {
    strings.push_back(noise(rng, kLen));
    Bytes block;
    for (int k = 0; k < 10; ++k) {
      const auto gap = noise(rng, 40 + rng() % 40);
      block.insert(block.end(), gap.begin(), gap.end());
      const auto& s = strings[strings.size() - 1 - rng() % std::min(kRecent, strings.size())];
      block.insert(block.end(), s.begin(), s.end());
    }
    blocks.push_back(std::move(block));
  }
  const Bytes next = blocks.back();
  blocks.pop_back();
  const std::vector<ByteView> v(blocks.begin(), blocks.end());
  constexpr size_t kSize = 16384;
  auto d = dictionary::Train(v, kSize);
  ASSERT_TRUE(d.ok()) << d.error().text();
  Bytes newest;
  for (const auto& b : blocks) newest.insert(newest.end(), b.begin(), b.end());
  newest.erase(newest.begin(), newest.end() - kSize);
  auto sizeWith = [&](const Bytes& dict) {
    auto c = lzss::NewCompressor(lzss::AugmentDict(dict));
    EXPECT_TRUE(c.ok());
    auto n = (*c)->CompressedSize256k(next);
    EXPECT_TRUE(n.ok());
    return *n;
  };
  const int trained = sizeWith(*d), plain = sizeWith(newest);
  EXPECT_LE(trained * 100, plain * 101) << trained << " vs " << plain;
}

TEST(Train, NewestBytesFillWhatSelectionLeaves) {
  // Nothing recurs: the newest bytes fill the dictionary.
  std::mt19937_64 rng(4);
  std::vector<Bytes> blocks;
  for (int i = 0; i < 8; ++i) blocks.push_back(noise(rng, 1000));
  const std::vector<ByteView> v(blocks.begin(), blocks.end());
  auto d = dictionary::Train(v, 1502);
  ASSERT_TRUE(d.ok());
  Bytes want(blocks[6].end() - 500, blocks[6].end());
  want.insert(want.end(), blocks[7].begin(), blocks[7].end());
  want.push_back(0xFE);
  want.push_back(0xFF);
  EXPECT_EQ(*d, want);
}

TEST(Train, RoomLeftGoesToAbiAddressesNewestFirst) {
  // Nothing recurs, but every block holds three ABI words of an address
  // (12 zero bytes, then 20 bytes): the addresses of the newest blocks are
  // kept before the newest bytes, each with the zero before it, and the
  // oldest ones make way.
  std::mt19937_64 rng(6);
  std::vector<Bytes> blocks, addresses;
  for (int i = 0; i < 40; ++i) {
    Bytes block;
    for (int k = 0; k < 3; ++k) {
      const auto gap = noise(rng, 300);
      block.insert(block.end(), gap.begin(), gap.end());
      Bytes address = noise(rng, 20);
      address[0] |= 1;
      block.insert(block.end(), 12, 0);
      block.insert(block.end(), address.begin(), address.end());
      addresses.push_back(std::move(address));
    }
    blocks.push_back(std::move(block));
  }
  const std::vector<ByteView> v(blocks.begin(), blocks.end());
  auto d = dictionary::Train(v, 1024);
  ASSERT_TRUE(d.ok()) << d.error().text();
  // The newest 48 addresses, 21 bytes each, fill nearly all of the 1022
  // bytes before FE FF; the newest bytes alone would hold three of them.
  for (size_t k = addresses.size() - 40; k < addresses.size(); ++k) {
    Bytes withZero = {0};
    withZero.insert(withZero.end(), addresses[k].begin(), addresses[k].end());
    EXPECT_TRUE(contains(*d, withZero)) << k;
  }
  EXPECT_FALSE(contains(*d, addresses[addresses.size() - 60]));
}

TEST(Train, RefusesSizesAndOptionsOutOfRange) {
  const Bytes a = {1, 2, 3};
  const std::vector<ByteView> v = {a};
  EXPECT_EQ(dictionary::Train(v, 1).error().text(), "dictionary size must be between 2 and 1317152 bytes, not 1");
  EXPECT_FALSE(dictionary::Train(v, dictionary::kMaxReachableDictSize + 1).ok());
  EXPECT_TRUE(dictionary::Train(v, dictionary::kMaxReachableDictSize).ok());
  dictionary::TrainOptions o;
  o.gram = 3;
  EXPECT_EQ(dictionary::Train(v, 16, o).error().text(),
            "gram must be between 4 and 8 bytes, window at least gram, and piece 0 or at least window");
}

}  // namespace
