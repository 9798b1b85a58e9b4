// SPDX-License-Identifier: Apache-2.0
// Ethereum layer benchmarks: sender recovery against the bare libsecp256k1
// recovery of the same signatures (the floor), and block decoding / encoding.
// BM_GetFrom on 1, 2 and 4 threads at once (wall time) is the ceiling of
// the blob maker's recovery threads.
#include <benchmark/benchmark.h>
#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <algorithm>

#include "ethereum/codec.hpp"
#include "ethereum/signature.hpp"
#include "ethereum/tx_encoding.hpp"
#include "support.hpp"

namespace {

// The block of the bundled set with the most transaction kinds (0 to 4).
const common::Bytes& benchBlockRlp() { return benchsupport::mainnetBlocks().back(); }

// Decoded once, on the first call: the initialization of a function-local static is thread-safe,
// so the threads of BM_GetFrom share one vector that nobody writes afterwards. Blob transactions
// are left out, and a block that fails to decode gives an empty list.
const std::vector<ethereum::Transaction>& recoverableTxs() {
  static const std::vector<ethereum::Transaction> txs = [] {
    std::vector<ethereum::Transaction> out;
    auto b = ethereum::DecodeBlockRlp(benchBlockRlp());
    if (!b) return out;
    for (auto& tx : b->Transactions)
      if (tx.Type() != ethereum::kBlobTxType) out.push_back(tx);
    return out;
  }();
  return txs;
}

void BM_GetFrom(benchmark::State& state) {
  const auto& txs = recoverableTxs();
  size_t i = 0;
  for (auto _ : state) {
    auto from = ethereum::GetFrom(txs[i]);
    benchmark::DoNotOptimize(from);
    if (++i == txs.size()) i = 0;
  }
  // Each thread reports its own iterations and the library sums them, so the rate covers all
  // threads together.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_GetFrom)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

// Only secp256k1_ecdsa_recover on the same (hash, signature) pairs, parsed beforehand.
void BM_BareSecp256k1Recover(benchmark::State& state) {
  const auto* ctx = ethereum::Secp256k1Context();
  struct Input {
    common::Hash32 hash;
    secp256k1_ecdsa_recoverable_signature sig;
  };
  std::vector<Input> inputs;
  for (const auto& tx : recoverableTxs()) {
    Input in;
    in.hash = common::keccak256(*ethereum::EncodeTxForSigning(tx));
    // The compact form is r then s, 32 big-endian bytes each.
    uint8_t compact[64] = {};
    const auto r = tx.R()->bytes();
    const auto s = tx.S()->bytes();
    // Right-aligns each value in its half, in case it has fewer than 32 bytes: a 31-byte r starts
    // at offset 1 and compact[0] stays zero.
    std::copy(r.begin(), r.end(), compact + 32 - r.size());
    std::copy(s.begin(), s.end(), compact + 64 - s.size());
    int recid = 0;
    if (tx.Type() == ethereum::kLegacyTxType) {
      const uint64_t v = tx.V()->lowU64();
      // Legacy v is 27 or 28, giving 0 or 1, or carries the chain id as 35 + 2 * id + recid. There
      // odd means 0 and even means 1: for chain 1, 37 gives 0 and 38 gives 1.
      recid = v <= 28 ? static_cast<int>(v - 27) : static_cast<int>((v & 1) ^ 1);
    } else {
      // Typed transactions store the parity itself, so no offset is removed.
      recid = static_cast<int>(tx.V()->lowU64());
    }
    secp256k1_ecdsa_recoverable_signature_parse_compact(ctx, &in.sig, compact, recid);
    inputs.push_back(in);
  }
  size_t i = 0;
  for (auto _ : state) {
    secp256k1_pubkey pub;
    benchmark::DoNotOptimize(secp256k1_ecdsa_recover(ctx, &pub, &inputs[i].sig, inputs[i].hash.data()));
    if (++i == inputs.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_BareSecp256k1Recover);

void BM_DecodeBlock(benchmark::State& state) {
  const auto& rlp = benchBlockRlp();
  for (auto _ : state) {
    auto b = ethereum::DecodeBlockRlp(rlp);
    benchmark::DoNotOptimize(b);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rlp.size()));
}
BENCHMARK(BM_DecodeBlock);

void BM_EncodeBlock(benchmark::State& state) {
  const auto& rlp = benchBlockRlp();
  // Decoded once outside the loop, so only the encoding is timed.
  const auto b = ethereum::DecodeBlockRlp(rlp);
  for (auto _ : state) {
    auto out = ethereum::EncodeBlockRlp(*b);
    benchmark::DoNotOptimize(out);
  }
  // Counted in bytes of the source RLP, as in BM_DecodeBlock, so the two rates compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rlp.size()));
}
BENCHMARK(BM_EncodeBlock);

void BM_BlockHash(benchmark::State& state) {
  const auto b = ethereum::DecodeBlockRlp(benchBlockRlp());
  for (auto _ : state) benchmark::DoNotOptimize(b->Hash());
}
BENCHMARK(BM_BlockHash);

}  // namespace
