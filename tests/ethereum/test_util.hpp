// SPDX-License-Identifier: Apache-2.0
// Helpers shared by the Ethereum tests: hex literals, signing with a test key.
#pragma once

#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <string_view>

#include <gtest/gtest.h>

#include "common/hex.hpp"
#include "common/keccak.hpp"
#include "ethereum/signature.hpp"
#include "ethereum/tx_encoding.hpp"
#include "ethereum/types.hpp"

namespace ethtest {

// Bad hex is recorded as a test failure and gives empty bytes, so the caller carries on.
inline common::Bytes hex(std::string_view s) {
  auto b = common::fromHex(s);
  EXPECT_TRUE(b.has_value()) << s;
  return b.value_or(common::Bytes{});
}

// Repeats one byte over the whole address: addr(0x11) is 0x1111...11.
inline ethereum::EthAddress addr(uint8_t fill) {
  ethereum::EthAddress a;
  a.fill(fill);
  return a;
}

// A fixed private key of the tests, and its address.
struct TestKey {
  // Owned by this struct and freed in the destructor. Copying is deleted because two copies would
  // free the same context.
  secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
  std::array<uint8_t, 32> secret{};

  TestKey() {
    // The bytes 0x41 to 0x60, the same in each run.
    for (size_t i = 0; i < secret.size(); ++i) secret[i] = static_cast<uint8_t>(0x41 + i);
  }
  ~TestKey() { secp256k1_context_destroy(ctx); }
  TestKey(const TestKey&) = delete;
  TestKey& operator=(const TestKey&) = delete;

  ethereum::EthAddress address() const {
    secp256k1_pubkey pub;
    EXPECT_TRUE(secp256k1_ec_pubkey_create(ctx, &pub, secret.data()));
    uint8_t out[65];
    size_t len = sizeof out;
    secp256k1_ec_pubkey_serialize(ctx, out, &len, &pub, SECP256K1_EC_UNCOMPRESSED);
    // The uncompressed form starts with a tag byte. The address is derived from the 64 bytes of
    // coordinates after it.
    return ethereum::PubkeyToAddress(common::ByteView(out + 1, 64));
  }

  // Signs the transaction's signing hash; returns (recovery id, r, s).
  void sign(const ethereum::Transaction& tx, int& recid, ethereum::BigInt& r, ethereum::BigInt& s) const {
    auto payload = ethereum::EncodeTxForSigning(tx);
    // A fatal assertion needs a void function, hence the results by reference. On failure they
    // keep their old values.
    ASSERT_TRUE(payload.ok()) << payload.error().text();
    const auto h = common::keccak256(*payload);
    secp256k1_ecdsa_recoverable_signature sig;
    // Without a nonce function the library uses its deterministic default, so equal input gives an
    // equal signature.
    ASSERT_TRUE(secp256k1_ecdsa_sign_recoverable(ctx, &sig, h.data(), secret.data(), nullptr, nullptr));
    uint8_t compact[64];
    secp256k1_ecdsa_recoverable_signature_serialize_compact(ctx, compact, &recid, &sig);
    // The compact form is r, then s, 32 bytes each.
    r = ethereum::BigInt::fromBytes(common::ByteView(compact, 32));
    s = ethereum::BigInt::fromBytes(common::ByteView(compact + 32, 32));
  }
};

}  // namespace ethtest
