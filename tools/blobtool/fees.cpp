// SPDX-License-Identifier: Apache-2.0
#include "fees.hpp"

#include <algorithm>

namespace blobtool::fees {

// Prices bytes as calldata and moves fee amounts between text and wei. The calldata count is one
// pass that fills each transaction before opening the next, then derives gas from the totals.
// Parsing goes through parseDigits, which bounds the amount, and printing through decimal, with
// scaled placing the point. Everything is integer arithmetic with no shared state, so the
// functions can be called in any order.
Calldata calldataFor(common::ByteView bytes) {
  Calldata c;
  c.bytes = static_cast<int64_t>(bytes.size());
  int64_t inTx = 0;  // tokens of the open transaction
  for (const uint8_t b : bytes) {
    const int64_t t = b == 0 ? 1 : kTokensPerNonzeroByte;
    c.zeroBytes += b == 0;
    // The first byte opens a transaction, so empty input costs nothing. A byte's tokens are never
    // split: 418,905 non-zero bytes make 1,675,620 tokens, and one more would pass the cap of
    // 1,675,621, so it starts a second transaction.
    if (c.transactions == 0 || inTx + t > kMaxTokensPerTx) {
      ++c.transactions;
      inTx = 0;
    }
    inTx += t;
    c.tokens += t;
  }
  c.standardGas = c.transactions * kTxGas + c.tokens * kStandardTokenGas;
  c.floorGas = c.transactions * kTxGas + c.tokens * kFloorTokenGas;
  c.gas = std::max(c.standardGas, c.floorGas);
  return c;
}

namespace {

std::optional<Wei> parseDigits(std::string_view s, Wei scale) {
  if (s.empty() || s.size() > 40) return std::nullopt;
  Wei v = 0;
  for (const char ch : s) {
    if (ch < '0' || ch > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(ch - '0');
  }
  // Dividing the limit avoids forming a product that is too large; with the gwei scale v may reach
  // 10**15.
  if (v > kMaxFeeWei / scale) return std::nullopt;
  return v * scale;
}

}  // namespace

std::optional<Wei> parseWei(std::string_view s) { return parseDigits(s, 1); }

std::optional<Wei> parseGwei(std::string_view s) {
  const size_t dot = s.find('.');
  auto whole = parseDigits(s.substr(0, dot), kWeiPerGwei);
  if (!whole) return std::nullopt;
  if (dot == std::string_view::npos) return whole;
  std::string frac(s.substr(dot + 1));
  if (frac.empty() || frac.size() > 9) return std::nullopt;
  // Padding turns the decimals into wei: "12.5" gives 500000000 on top of 12 gwei.
  frac.resize(9, '0');
  auto part = parseDigits(frac, 1);
  if (!part || *whole + *part > kMaxFeeWei) return std::nullopt;
  return *whole + *part;
}

std::string decimal(Wei v) {
  std::string out;
  do {
    out.push_back(static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  std::reverse(out.begin(), out.end());
  return out;
}

namespace {

// v / 10**digits as an exact decimal without trailing zeros.
std::string scaled(Wei v, int digits) {
  Wei unit = 1;
  for (int i = 0; i < digits; ++i) unit *= 10;
  std::string out = decimal(v / unit);
  std::string frac = decimal(v % unit);
  if (frac == "0") return out;
  // The remainder lost its leading zeros: 1 wei in gwei needs "000000001" after the point.
  frac.insert(0, static_cast<size_t>(digits) - frac.size(), '0');
  while (frac.back() == '0') frac.pop_back();
  return out + "." + frac;
}

}  // namespace

std::string gwei(Wei v) { return scaled(v, 9); }
std::string eth(Wei v) { return scaled(v, 18); }

Wei share(Wei total, int64_t from, int64_t to, int64_t whole) {
  // Multiplying first keeps the precision: a total of 10 over three units splits into 3, 3 and 4.
  const auto at = [&](int64_t x) { return total * static_cast<uint64_t>(x) / static_cast<uint64_t>(whole); };
  return at(to) - at(from);
}

}  // namespace blobtool::fees
