// SPDX-License-Identifier: Apache-2.0
// The fee arithmetic of blobtool cost against cases worked out by hand: the
// calldata floor and the 2**24 gas cap per transaction, fees parsed and
// printed exactly (also beyond 64 bits), and shares that add up.
#include <gtest/gtest.h>

#include <string>

#include "fees.hpp"

namespace {

namespace fees = blobtool::fees;

struct CalldataCase {
  int64_t zeros, nonzeros;
  int64_t tokens, transactions, standardGas, floorGas;
};

// Tokens: zeros + 4 x non-zeros. Floor: 21,000 per transaction + 10 per token,
// each transaction at most 2**24 gas, so at most 1,675,621 tokens
// (418,905 non-zero bytes and one zero byte).
const CalldataCase kCalldata[] = {
    {0, 0, 0, 0, 0, 0},
    {1, 1, 5, 1, 21020, 21050},
    {0, 98272, 393088, 1, 1593352, 3951880},
    {0, 418905, 1675620, 1, 6723480, 16777200},
    {1, 418905, 1675621, 1, 6723484, 16777210},   // exactly at the cap: 16,777,210 <= 16,777,216
    {0, 418906, 1675624, 2, 6744496, 16798240},   // one byte more than a transaction holds
    {0, 786432, 3145728, 2, 12624912, 31499280},  // six full blobs' worth
};

TEST(Fees, CalldataByHand) {
  for (const auto& c : kCalldata) {
    common::Bytes b(static_cast<size_t>(c.nonzeros), 0xAB);
    b.insert(b.end(), static_cast<size_t>(c.zeros), 0);
    const auto cd = fees::calldataFor(b);
    SCOPED_TRACE(std::to_string(c.zeros) + " zero, " + std::to_string(c.nonzeros) + " non-zero bytes");
    EXPECT_EQ(cd.zeroBytes, c.zeros);
    EXPECT_EQ(cd.tokens, c.tokens);
    EXPECT_EQ(cd.transactions, c.transactions);
    EXPECT_EQ(cd.standardGas, c.standardGas);
    EXPECT_EQ(cd.floorGas, c.floorGas);
    EXPECT_EQ(cd.gas, c.floorGas);  // data without execution pays the floor
  }
}

TEST(Fees, ParseAndPrintExactly) {
  struct Case {
    const char* gwei;
    const char* wei;  // nullptr: refused
  };
  const Case cases[] = {{"12.5", "12500000000"},
                        {"0.000000001", "1"},
                        {"7", "7000000000"},
                        {"1000000000000000", "1000000000000000000000000"},  // the bound, 10**24 wei
                        {"1000000000000000.000000001", nullptr},
                        {"1.0000000001", nullptr},
                        {"", nullptr},
                        {".5", nullptr},
                        {"5.", nullptr},
                        {"1e9", nullptr},
                        {"-1", nullptr},
                        {"0x10", nullptr}};
  for (const auto& c : cases) {
    const auto v = fees::parseGwei(c.gwei);
    SCOPED_TRACE(c.gwei);
    ASSERT_EQ(v.has_value(), c.wei != nullptr);
    if (v) {
      EXPECT_EQ(fees::decimal(*v), c.wei);
    }
  }
  EXPECT_FALSE(fees::parseWei("1000000000000000000000001"));
  EXPECT_EQ(fees::decimal(*fees::parseWei("1000000000000000000000000")), "1000000000000000000000000");
  EXPECT_EQ(fees::gwei(1), "0.000000001");
  EXPECT_EQ(fees::gwei(12500000000ULL), "12.5");
  EXPECT_EQ(fees::eth(131072), "0.000000000000131072");
  EXPECT_EQ(fees::eth(fees::Wei{1000000000000000000ULL} * 3), "3");
  // A blob at a blob base fee of 10**20 wei: 131072 x 10**20, beyond 64 bits.
  EXPECT_EQ(fees::decimal(*fees::parseWei("100000000000000000000") * fees::blobGas(1)), "13107200000000000000000000");
  // EIP-7918: 2**13 x 12.5 gwei = 102,400 gwei per blob.
  EXPECT_EQ(fees::gwei(fees::reservePerBlob(12500000000ULL)), "102400");
}

TEST(Fees, SharesAddUp) {
  const fees::Wei total = 10;
  EXPECT_EQ(fees::share(total, 0, 1, 3) + fees::share(total, 1, 2, 3) + fees::share(total, 2, 3, 3), total);
  EXPECT_EQ(fees::share(total, 2, 3, 3), 4u);
  EXPECT_EQ(fees::share(total, 1, 1, 3), 0u);
  // The largest total a blob file can reach, times its length, stays exact.
  const fees::Wei big = fees::kMaxFeeWei * (40 * fees::kMaxBlobFile + 3 * fees::kTxGas);
  EXPECT_EQ(fees::share(big, 0, fees::kMaxBlobFile, fees::kMaxBlobFile), big);
}

}  // namespace
