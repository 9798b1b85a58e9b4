// SPDX-License-Identifier: Apache-2.0
// What it costs to publish bytes on Ethereum: in blobs, or as calldata.
//
// Blob route (EIP-4844): every blob uses GAS_PER_BLOB = 2**17 = 131,072 blob
// gas, paid at the blob base fee, whether the blob is full or not; the
// transaction that carries the blobs (up to six) pays its 21,000 gas at the
// base fee.
//
// Reserve (EIP-7918): while BLOB_BASE_COST * base_fee > GAS_PER_BLOB *
// blob_base_fee, with BLOB_BASE_COST = 2**13, the excess blob gas is not let
// down, so the blob base fee cannot stay below base_fee * 2**13 / 2**17 =
// base_fee / 16 per blob gas: a floor of 2**13 * base_fee per blob.
//
// Calldata route (EIP-7623, EIP-7825): tokens = zero_bytes + 4 * nonzero_bytes;
// a transaction pays 21,000 + max(4 * tokens + execution gas, 10 * tokens),
// so a transaction that only carries data (no execution) pays the floor,
// 21,000 + 10 * tokens: 10 gas per zero byte and 40 per non-zero byte. No
// transaction may use more than 2**24 gas, so the bytes are cut, in order,
// into as many transactions as that cap needs (at most 1,675,621 tokens each).
//
// Amounts are wei in unsigned 128-bit integers; the inputs are bounded
// (kMaxFeeWei) so that no product or sum of a run can overflow.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/io.hpp"

namespace blobtool::fees {

__extension__ typedef unsigned __int128 Wei;  // NOLINT(modernize-use-using)

inline constexpr int64_t kGasPerBlob = int64_t{1} << 17;    // EIP-4844
inline constexpr int64_t kBlobBaseCost = int64_t{1} << 13;  // EIP-7918
inline constexpr int64_t kTxGas = 21000;                    // every transaction
inline constexpr int64_t kMaxTxGas = int64_t{1} << 24;      // EIP-7825
inline constexpr int64_t kStandardTokenGas = 4;             // EIP-7623
inline constexpr int64_t kFloorTokenGas = 10;               // EIP-7623
inline constexpr int64_t kTokensPerNonzeroByte = 4;         // EIP-7623
inline constexpr int64_t kMaxTokensPerTx = (kMaxTxGas - kTxGas) / kFloorTokenGas;
inline constexpr int64_t kWeiPerGwei = 1000000000;
// 10**24 wei (10**15 gwei): far above any fee, and low enough that the cost
// of a blob file of up to kMaxBlobFile bytes, times its length (see share),
// stays within 128 bits.
inline constexpr Wei kMaxFeeWei = Wei{1000000000000000000ULL} * 1000000ULL;
inline constexpr int64_t kMaxBlobFile = int64_t{1} << 20;

struct Calldata {
  int64_t bytes = 0;
  int64_t zeroBytes = 0;
  int64_t tokens = 0;        // zero bytes + 4 * non-zero bytes
  int64_t transactions = 0;  // as many as the 2**24 gas cap needs
  int64_t standardGas = 0;   // 21,000 per transaction + 4 per token
  int64_t floorGas = 0;      // 21,000 per transaction + 10 per token
  int64_t gas = 0;           // what is charged: the larger, the floor here
};

// The calldata route for bytes, cut in order into transactions under the cap.
[[nodiscard]] Calldata calldataFor(common::ByteView bytes);

// Blob gas of n blobs.
[[nodiscard]] constexpr int64_t blobGas(int64_t blobs) { return blobs * kGasPerBlob; }

// EIP-7918's floor for one blob, 2**13 * base fee, in wei.
[[nodiscard]] inline Wei reservePerBlob(Wei baseFee) { return baseFee * kBlobBaseCost; }

// "12.5" gwei, "0.000000001" gwei; whole wei only (at most nine decimals).
[[nodiscard]] std::optional<Wei> parseGwei(std::string_view s);
// A whole number of wei.
[[nodiscard]] std::optional<Wei> parseWei(std::string_view s);

// Exact decimals: "131072", "12.5" (gwei), "0.000131072" (ETH); no trailing zeros.
[[nodiscard]] std::string decimal(Wei v);
[[nodiscard]] std::string gwei(Wei v);
[[nodiscard]] std::string eth(Wei v);

// The part of total that falls to [from, to) of a whole of size whole,
// floor(total * to / whole) - floor(total * from / whole), so that the parts
// of consecutive ranges add up to total exactly. whole > 0, 0 <= from, to <= whole.
[[nodiscard]] Wei share(Wei total, int64_t from, int64_t to, int64_t whole);

}  // namespace blobtool::fees
