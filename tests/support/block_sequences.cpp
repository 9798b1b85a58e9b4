// SPDX-License-Identifier: Apache-2.0
#include "support/block_sequences.hpp"

#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "common/file.hpp"
#include "common/keccak.hpp"
#include "ethereum/codec.hpp"
#include "ethereum/tx_encoding.hpp"

namespace block_sequences {

namespace {

// Builds reproducible lists of RLP blocks from two sources. Real transactions are decoded from
// fixtures by `mainnetBlock` and regrouped by `dealtBlocks`, while `smallBlockChain` draws fields
// from a seeded generator and signs them with keys derived from that seed. Both paths end in
// `blockOf`, which makes the header from the block number alone. Failures abort the process, so
// callers get no partial result.
constexpr size_t kKeys = 16;
constexpr size_t kContracts = 8;
constexpr size_t kRecipients = 64;
constexpr uint64_t kChainId = 59144;
constexpr uint64_t kFirstTime = 1700000000;

// The whole state is one 64-bit counter that wraps on overflow, so a seed fixes the sequence.
// Adding, removing or reordering a draw in `smallBlockChain` changes all the bytes that follow it.
struct SplitMix {
  uint64_t s;
  uint64_t next() noexcept {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives a value from 0 to n - 1; `n` must not be zero.
  uint64_t below(uint64_t n) noexcept { return next() % n; }
};

// Owns the secp256k1 context, which the destructor frees; copying is deleted because a second
// owner would free it again.
struct Signer {
  secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
  std::vector<std::array<uint8_t, 32>> secrets;
  Signer(const Signer&) = delete;
  Signer& operator=(const Signer&) = delete;
  explicit Signer(uint64_t seed) {
    // `k` counts attempts, not accepted keys: a hash that is not a valid secret key is skipped and
    // the next `k` is tried, until the pool holds `kKeys` entries.
    for (size_t k = 0; secrets.size() < kKeys; ++k) {
      const uint64_t material[2] = {seed, k};
      const auto h = common::keccak256(common::ByteView(reinterpret_cast<const uint8_t*>(material), sizeof material));
      std::array<uint8_t, 32> s{};
      std::copy(h.begin(), h.end(), s.begin());
      if (secp256k1_ec_seckey_verify(ctx, s.data())) secrets.push_back(s);
    }
  }
  ~Signer() { secp256k1_context_destroy(ctx); }

  // Takes the transaction by value, hashes its signing payload, then fills V, R and S in the same
  // copy. `key` must be below `kKeys`, as it indexes `secrets` unchecked.
  ethereum::Transaction sign(ethereum::DynamicFeeTx t, size_t key) const {
    const ethereum::Transaction unsigned_(t);
    auto payload = ethereum::EncodeTxForSigning(unsigned_);
    if (!payload) std::abort();
    const auto h = common::keccak256(*payload);
    secp256k1_ecdsa_recoverable_signature sig;
    // The null nonce function selects the library's default, which is deterministic, so equal
    // payloads and keys give equal signatures and the chain stays reproducible.
    if (!secp256k1_ecdsa_sign_recoverable(ctx, &sig, h.data(), secrets[key].data(), nullptr, nullptr)) std::abort();
    uint8_t compact[64];
    int recid = 0;
    secp256k1_ecdsa_recoverable_signature_serialize_compact(ctx, compact, &recid, &sig);
    // For a typed transaction V is the bare recovery id; the compact form holds R in its first 32
    // bytes and S in the last 32.
    t.V = ethereum::BigInt::fromU64(static_cast<uint64_t>(recid));
    t.R = ethereum::BigInt::fromBytes(common::ByteView(compact, 32));
    t.S = ethereum::BigInt::fromBytes(common::ByteView(compact + 32, 32));
    return ethereum::Transaction(std::move(t));
  }
};

common::Bytes blockOf(uint64_t number, std::vector<ethereum::Transaction> txs) {
  ethereum::Block b;
  // Times step by two per block: number 3 gets 1700000000 + 6.
  b.Head.Time = kFirstTime + 2 * number;
  b.Head.Number = ethereum::BigInt::fromU64(number);
  b.Head.GasLimit = 30000000;
  b.Head.BaseFee = ethereum::BigInt::fromU64(7);
  b.Transactions = std::move(txs);
  return ethereum::EncodeBlockRlp(b);
}

// Appends a 32-byte big-endian word: 24 zero bytes, then the 8 bytes of `v`.
void putWord(common::Bytes& out, uint64_t v) {
  out.insert(out.end(), 24, 0);
  common::putBigEndian(out, v, 8);
}

}  // namespace

// Source block borders are ignored: five transactions with `perBlock` 2 give blocks of 2, 2 and 1.
// With `perBlock` 0 the size test never holds, so everything lands in one block.
std::vector<common::Bytes> dealtBlocks(const std::vector<ethereum::Block>& source, size_t perBlock) {
  std::vector<common::Bytes> out;
  std::vector<ethereum::Transaction> cur;
  for (const auto& b : source) {
    for (const auto& tx : b.Transactions) {
      cur.push_back(tx);
      if (cur.size() == perBlock) {
        // `out.size()` before the push is the new block's number; the `clear` after the move puts
        // `cur` back into a known empty state.
        out.push_back(blockOf(out.size(), std::move(cur)));
        cur.clear();
      }
    }
  }
  if (!cur.empty()) out.push_back(blockOf(out.size(), std::move(cur)));
  return out;
}

std::vector<common::Bytes> smallBlockChain(size_t nbBlocks, uint64_t seed) {
  const Signer signer(seed);
  SplitMix rng{seed};
  std::array<ethereum::EthAddress, kContracts> contracts{};
  for (auto& c : contracts) {
    for (auto& byte : c) byte = static_cast<uint8_t>(rng.next());
  }
  std::array<ethereum::EthAddress, kRecipients> recipients{};
  for (auto& r : recipients) {
    for (auto& byte : r) byte = static_cast<uint8_t>(rng.next());
  }
  static constexpr std::array<uint32_t, 4> kSelectors = {0xa9059cbb, 0x095ea7b3, 0x23b872dd, 0x38ed1739};
  // Nonces are counted per key, so each sender's transactions carry 0, 1, 2 and so on across the
  // chain.
  std::array<uint64_t, kKeys> nonces{};
  std::vector<common::Bytes> out;
  out.reserve(nbBlocks);
  for (size_t n = 0; n < nbBlocks; ++n) {
    std::vector<ethereum::Transaction> txs;
    const size_t nbTxs = rng.below(10) < 7 ? 1 : 2;
    for (size_t t = 0; t < nbTxs; ++t) {
      const size_t key = rng.below(kKeys);
      ethereum::DynamicFeeTx tx;
      tx.ChainID = ethereum::BigInt::fromU64(kChainId);
      tx.Nonce = nonces[key]++;
      tx.GasTipCap = ethereum::BigInt::fromU64(1000000 * (1 + rng.below(3)));
      tx.GasFeeCap = ethereum::BigInt::fromU64(100000000 + 1000000 * rng.below(8));
      tx.Gas = 50000 + 1000 * rng.below(16);
      tx.To = contracts[rng.below(kContracts)];
      common::putBigEndian(tx.Data, kSelectors[rng.below(kSelectors.size())], 4);
      // The count includes the recipient word, which is why the amount loop starts at 1. Six words
      // make 4 + 6 * 32 = 196 bytes of calldata.
      const size_t words = nbTxs == 1 ? 6 + rng.below(4) : 2 + rng.below(2);
      // A recipient address, then amounts of a few significant bytes.
      tx.Data.insert(tx.Data.end(), 12, 0);
      const auto& to = recipients[rng.below(kRecipients)];
      tx.Data.insert(tx.Data.end(), to.begin(), to.end());
      // The shift is 48 or 56 bits, which leaves an amount of at most 65535 or 255.
      for (size_t w = 1; w < words; ++w) putWord(tx.Data, rng.next() >> (8 * (6 + rng.below(2))));
      txs.push_back(signer.sign(std::move(tx), key));
    }
    out.push_back(blockOf(n, std::move(txs)));
  }
  return out;
}

ethereum::Block mainnetBlock(const char* fixturesDir, const char* name) {
  auto raw = common::readFile(std::string(fixturesDir) + "/mainnet/" + name + ".rlp");
  if (!raw) std::abort();
  auto b = ethereum::DecodeBlockRlp(*raw);
  if (!b) std::abort();
  auto& txs = b->Transactions;
  // Only the transaction list changes; the header keeps its decoded fields.
  txs.erase(std::remove_if(txs.begin(), txs.end(),
                           [](const ethereum::Transaction& t) { return t.Type() == ethereum::kBlobTxType; }),
            txs.end());
  return std::move(b).value();
}

std::vector<ethereum::Block> mainnetBlocks(const char* fixturesDir) {
  std::vector<ethereum::Block> out;
  // The order of the names sets the order in which `dealtBlocks` sees the transactions.
  for (const char* n : {"14764013", "15537393", "15537394", "15547621", "17034869", "17034870", "17062257", "19426586",
                        "19426587", "22162263", "22431083", "22431084", "22869878"}) {
    out.push_back(mainnetBlock(fixturesDir, n));
  }
  return out;
}

}  // namespace block_sequences
