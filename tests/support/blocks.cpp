// SPDX-License-Identifier: Apache-2.0
#include "support/blocks.hpp"

#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "common/keccak.hpp"
#include "ethereum/codec.hpp"
#include "ethereum/signature.hpp"
#include "ethereum/tx_encoding.hpp"
#include "support/fixtures.hpp"

namespace testsupport {

namespace {

// Makes signed transactions and RLP blocks for tests, all with one fixed key that is created on
// first use and shared through `key()`. `signTx` hashes the signing payload, signs it and writes
// the signature back into the transaction data; `dynamicFeeTx` fills a sample transaction and
// passes it through there. `testKeyAddress` gives the sender that such signatures recover to. The
// block helpers encode given transactions or a filtered fixture.
struct Key {
  secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
  std::array<uint8_t, 32> secret{};
  Key() {
    // The bytes run from 33 to 33 + 3 * 31 = 126, so none wraps, and the small leading byte keeps
    // the number below the curve order.
    for (size_t i = 0; i < secret.size(); ++i) secret[i] = static_cast<uint8_t>(0x21 + 3 * i);
  }
  ~Key() { secp256k1_context_destroy(ctx); }
};

const Key& key() {
  static const Key k;
  return k;
}

template <typename T>
void setSignature(T& tx, int recid, const ethereum::BigInt& r, const ethereum::BigInt& s) {
  tx.V = ethereum::BigInt::fromU64(static_cast<uint64_t>(recid));
  tx.R = r;
  tx.S = s;
}

}  // namespace

ethereum::EthAddress testKeyAddress() {
  secp256k1_pubkey pub;
  EXPECT_TRUE(secp256k1_ec_pubkey_create(key().ctx, &pub, key().secret.data()));
  uint8_t out[65];
  size_t len = sizeof out;
  secp256k1_ec_pubkey_serialize(key().ctx, out, &len, &pub, SECP256K1_EC_UNCOMPRESSED);
  // The uncompressed form is a one-byte prefix and 64 bytes of coordinates; the address is derived
  // from the coordinates alone, hence the `+ 1`.
  return ethereum::PubkeyToAddress(common::ByteView(out + 1, 64));
}

ethereum::Transaction signTx(ethereum::TxData data, bool unprotectedLegacy) {
  if (auto* legacy = std::get_if<ethereum::LegacyTx>(&data)) {
    // Mark the protection in V before computing the payload.
    legacy->V = ethereum::BigInt::fromU64(unprotectedLegacy ? 27 : 37);
  }
  // Copies `data`, because the signature is written into `data` further down and the final
  // transaction is built from it.
  ethereum::Transaction tx(data);
  auto payload = ethereum::EncodeTxForSigning(tx);
  // A payload error records a test failure and returns the transaction without a signature, so the
  // caller keeps running.
  if (!payload) {
    ADD_FAILURE() << payload.error().text();
    return tx;
  }
  const auto h = common::keccak256(*payload);
  secp256k1_ecdsa_recoverable_signature sig;
  EXPECT_TRUE(secp256k1_ecdsa_sign_recoverable(key().ctx, &sig, h.data(), key().secret.data(), nullptr, nullptr));
  uint8_t compact[64];
  int recid = 0;
  secp256k1_ecdsa_recoverable_signature_serialize_compact(key().ctx, compact, &recid, &sig);
  const auto r = ethereum::BigInt::fromBytes(common::ByteView(compact, 32));
  const auto s = ethereum::BigInt::fromBytes(common::ByteView(compact + 32, 32));
  std::visit(
      [&](auto& t) {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, ethereum::LegacyTx>) {
          // Legacy V carries the recovery id on top of a base: with recovery id 1 it is 28
          // unprotected, or 38 protected for chain 1 (1 * 2 + 35 + 1).
          t.V = ethereum::BigInt::fromU64(static_cast<uint64_t>(recid) + (unprotectedLegacy ? 27 : 37));
          t.R = r;
          t.S = s;
        } else {
          setSignature(t, recid, r, s);
        }
      },
      data);
  return ethereum::Transaction(std::move(data));
}

ethereum::Transaction dynamicFeeTx(uint64_t nonce, common::Bytes data) {
  ethereum::DynamicFeeTx t;
  t.ChainID = ethereum::BigInt::fromU64(1);
  t.Nonce = nonce;
  t.GasTipCap = ethereum::BigInt::fromU64(1000000000);
  t.GasFeeCap = ethereum::BigInt::fromU64(30000000000);
  // Gas grows with the calldata: 100 bytes give 21000 + 1600 = 22600. The size must be read before
  // `data` is moved into the transaction below.
  t.Gas = 21000 + 16 * data.size();
  ethereum::EthAddress to;
  to.fill(0x42);
  t.To = to;
  t.Value = ethereum::BigInt::fromU64(nonce);
  t.Data = std::move(data);
  return signTx(std::move(t));
}

common::Bytes blockRlp(uint64_t time, uint64_t number, const std::vector<ethereum::Transaction>& txs) {
  ethereum::Block b;
  b.Head.Time = time;
  b.Head.Number = ethereum::BigInt::fromU64(number);
  b.Head.GasLimit = 30000000;
  b.Transactions = txs;
  return ethereum::EncodeBlockRlp(b);
}

common::Bytes mainnetBlockWithoutBlobTxs(const std::string& file) {
  const common::Bytes raw = readFixture(file);
  auto block = ethereum::DecodeBlockRlp(raw);
  EXPECT_TRUE(block.ok()) << file << ": " << block.error().text();
  // `EXPECT_TRUE` does not return, so this check keeps a failed decode from being dereferenced;
  // the caller then gets empty bytes.
  if (!block) return {};
  auto& txs = block->Transactions;
  txs.erase(std::remove_if(txs.begin(), txs.end(),
                           [](const ethereum::Transaction& t) { return t.Type() == ethereum::kBlobTxType; }),
            txs.end());
  return ethereum::EncodeBlockRlp(*block);
}

}  // namespace testsupport
