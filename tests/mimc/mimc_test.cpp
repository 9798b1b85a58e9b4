// SPDX-License-Identifier: Apache-2.0
// MiMC over the BLS12-377 scalar field: round constants, check digests, the
// byte interface's padding and failures, and chaining, through the registry's
// Hasher as the checksums use it.
#include "mimc/mimc.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "common/hex.hpp"
#include "hash/hash.hpp"

namespace {

using common::Bytes;

const char* const kModulusHex = "12ab655e9a2ca55660b44d1e5c37b00159aa76fed00000010a11800000000001";
const char* const kRMinus1Hex = "12ab655e9a2ca55660b44d1e5c37b00159aa76fed00000010a11800000000000";

Bytes hexBytes(std::string_view h) { return *common::fromHex(h); }

std::string digestHex(std::initializer_list<Bytes> writes) {
  auto h = hash::MIMC_BLS12_377.New();
  for (const auto& w : writes) {
    auto n = h->Write(w);
    EXPECT_TRUE(n.ok()) << n.error().text();
  }
  return common::toHex(h->Sum({}));
}

TEST(MiMC, RoundConstants) {
  const auto c = mimc::GetConstants();
  ASSERT_EQ(c.size(), 62u);
  EXPECT_EQ(common::toHex(c[0]), "0efda9332fcec268a3bbd0567797ce650be481c79da27f58b1a51ada4a91b014");
  EXPECT_EQ(common::toHex(c[61]), "0f63f31b9849bcdbf503fd3b51ab77ca37a73a892a2eb5f9328fd4f2e234d20a");
}

TEST(MiMC, CheckDigests) {
  const std::string zeroDigest = "0134373b65f439c874734ff51ea349327c140cde2e47a933146e6f9f2ad8eb17";
  Bytes one(32, 0);
  one[31] = 1;
  Bytes b31(31, 0x42), b32(32, 0x42);
  b32[0] = 0;
  EXPECT_EQ(digestHex({}), std::string(64, '0'));
  EXPECT_EQ(digestHex({Bytes(32, 0)}), zeroDigest);
  EXPECT_EQ(digestHex({Bytes{0x00}}), zeroDigest);  // padded to a zero block
  EXPECT_EQ(digestHex({one}), "0d962bab9f4e4213383f25abc12d6ee78855fff118c94ca4352032b802ef8b87");
  EXPECT_EQ(digestHex({Bytes{0x01}}), digestHex({one}));
  EXPECT_EQ(digestHex({b31}), digestHex({b32}));
  EXPECT_EQ(digestHex({hexBytes(kRMinus1Hex)}).size(), 64u);
  EXPECT_EQ(digestHex({Bytes{}}), std::string(64, '0'));  // an empty write adds nothing
}

TEST(MiMC, WriteFailures) {
  struct Case {
    Bytes in;
    std::string want;
  } cases[] = {
      {Bytes(1), "invalid input length: must represent a list of field elements, expects a []byte of len m*BlockSize"},
      {hexBytes(kModulusHex), "invalid fr.Element encoding"},
      {Bytes(32, 0xFF), "invalid fr.Element encoding"},
  };
  for (const auto& c : cases) {
    auto h = hash::MIMC_BLS12_377.New();
    // A good block first (33 bytes in all for the first case): it stays pending.
    Bytes in(32 + c.in.size(), 0);
    std::copy(c.in.begin(), c.in.end(), in.begin() + 32);
    auto n = h->Write(in);
    ASSERT_FALSE(n.ok());
    EXPECT_EQ(n.error().text(), c.want);
    EXPECT_EQ(common::toHex(h->Sum({})), digestHex({Bytes(32, 0)}));
  }
}

TEST(MiMC, ChainingSumAndReset) {
  Bytes a(32, 0x11), b(32, 0x22);
  a[0] = b[0] = 0;
  Bytes ab = a;
  ab.insert(ab.end(), b.begin(), b.end());
  EXPECT_EQ(digestHex({ab}), digestHex({a, b}));
  EXPECT_NE(digestHex({ab}), digestHex({b, a}));

  auto h = mimc::NewMiMC();
  EXPECT_EQ(h->BlockSize(), 32u);
  EXPECT_EQ(h->Size(), 32u);
  ASSERT_TRUE(h->Write(ab).ok());
  const Bytes first = h->Sum({});
  EXPECT_EQ(h->Sum({}), first);  // h keeps the result
  const Bytes prefixed = h->Sum(hexBytes("abcd"));
  EXPECT_EQ(common::toHex(prefixed), "abcd" + common::toHex(first));
  // Later writes continue from h: same as one chain over a, b, a.
  ASSERT_TRUE(h->Write(a).ok());
  EXPECT_EQ(common::toHex(h->Sum({})), digestHex({a, b, a}));
  h->Reset();
  ASSERT_TRUE(h->Write(ab).ok());
  EXPECT_EQ(h->Sum({}), first);
}

TEST(MiMC, ConstantsAreSafeToComputeFromSeveralThreads) {
  std::vector<std::string> out(4);
  std::vector<std::thread> threads;
  for (auto& o : out) threads.emplace_back([&o] { o = digestHex({Bytes(32, 0)}); });
  for (auto& t : threads) t.join();
  for (const auto& o : out) EXPECT_EQ(o, "0134373b65f439c874734ff51ea349327c140cde2e47a933146e6f9f2ad8eb17");
}

}  // namespace
