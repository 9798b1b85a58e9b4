// SPDX-License-Identifier: Apache-2.0
// Chain ids from transaction fields and V values (see chainid.hpp).
#include "ethereum/chainid.hpp"

#include <type_traits>

namespace ethereum {

namespace {

constexpr uint64_t kEip155VBase = 35;  // V = 2 * chainId + 35 + recovery id
constexpr size_t kMaxVBits = 8;

}  // namespace

std::string ChainID::toString() const {
  if (!present) return "<nil>";
  std::string s = negative && !magnitude.isZero() ? std::string(1, '-') : std::string();
  s += magnitude.toDecimal();
  return s;
}

bool IsProtectedV(const BigInt& v) noexcept {
  if (v.bitLen() > kMaxVBits) return true;
  const uint64_t x = v.lowU64();
  return x != 27 && x != 28 && x != 1 && x != 0;
}

bool IsProtected(const Transaction& tx) noexcept {
  if (tx.Type() != kLegacyTxType) return true;
  return tx.V() && IsProtectedV(*tx.V());
}

ChainID TxChainID(const Transaction& tx) {
  ChainID c;
  if (tx.Type() != kLegacyTxType) {
    const auto& id = std::visit(
        [](const auto& t) -> const std::optional<BigInt>& {
          if constexpr (std::is_same_v<std::decay_t<decltype(t)>, LegacyTx>)
            return t.V;  // not reached
          else
            return t.ChainID;
        },
        tx.Inner());
    if (id) c = ChainID{true, false, *id};
    return c;
  }
  if (!tx.V()) return c;
  const BigInt& v = *tx.V();
  c.present = true;
  if (!IsProtectedV(v)) return c;  // unprotected: chain id 0
  // floor((V - 35) / 2); V below 35 gives a negative value, computed on the
  // small difference so that nothing wraps around.
  if (v >= BigInt::fromU64(kEip155VBase)) {
    c.magnitude = v.minusU64(kEip155VBase).half();
  } else {
    const uint64_t d = kEip155VBase - v.lowU64();  // 1 .. 35
    c.negative = true;
    c.magnitude = BigInt::fromU64((d + 1) / 2);
  }
  return c;
}

}  // namespace ethereum
