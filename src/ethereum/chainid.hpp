// SPDX-License-Identifier: Apache-2.0
// Chain ids of transactions and EIP-155 replay protection.
//
// A typed transaction carries its chain id as a field. A legacy one carries
// it inside V: V = 2 * chainId + 35 + recovery id when protected (EIP-155),
// V in {0, 1, 27, 28} (and at most 8 bits) when not. The chain id of a
// protected legacy transaction is therefore floor((V - 35) / 2), which is zero
// or negative for V below 37; ChainID keeps that sign so that both the
// signing payload (which refuses a negative one) and the signing rules (which
// refuse anything not positive) can word their errors.
//
// Both the signing payload (tx_encoding) and the signing rules (signature)
// read these rules, so they live here, below both.
#pragma once

#include <string>

#include "ethereum/types.hpp"

namespace ethereum {

// A chain id as derived from a transaction: absent, or a signed value (only a
// protected legacy transaction with V below 37 gives zero or a negative one).
struct ChainID {
  bool present = false;
  bool negative = false;
  BigInt magnitude;

  [[nodiscard]] bool positive() const noexcept { return present && !negative && !magnitude.isZero(); }
  [[nodiscard]] std::string toString() const;  // decimal, or "<nil>"
};

// True when a legacy transaction's V carries EIP-155 replay protection
// (more than 8 bits, or none of 0, 1, 27 and 28). Typed kinds always count as
// protected.
[[nodiscard]] bool IsProtectedV(const BigInt& v) noexcept;
[[nodiscard]] bool IsProtected(const Transaction& tx) noexcept;

// The transaction's chain id: its own field for typed kinds; for legacy ones
// floor((V - 35) / 2) when protected, 0 when not, absent without V.
[[nodiscard]] ChainID TxChainID(const Transaction& tx);

}  // namespace ethereum
