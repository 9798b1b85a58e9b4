// SPDX-License-Identifier: Apache-2.0
// Field multiplication, MiMC throughput and the dictionary checksums of both
// blob versions.
#include <benchmark/benchmark.h>

#include "bls12_377_fr/element.hpp"
#include "dictionary/checksum.hpp"
#include "mimc/mimc.hpp"
#include "support.hpp"

namespace {

void BM_FieldMul(benchmark::State& state) {
  bls12_377_fr::Element x = bls12_377_fr::Element::FromUint64(0x1234567890abcdefULL);
  const bls12_377_fr::Element y = bls12_377_fr::Element::FromUint64(0xfedcba0987654321ULL);
  for (auto _ : state) {
    // Each product is an input of the next, so the multiplications form a dependent chain and the
    // time per item reflects latency.
    x = x * y;
    benchmark::DoNotOptimize(x);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FieldMul);

void BM_MiMCElements(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  common::Bytes blocks(n * 32, 0x5A);
  // A zero top byte keeps each big-endian 32-byte block below the 253-bit field modulus; a leading
  // 0x5A would exceed it.
  for (size_t i = 0; i < n; ++i) blocks[i * 32] = 0;
  auto h = mimc::NewMiMC();
  for (auto _ : state) {
    // Without the reset, state would carry over from one pass to the next.
    h->Reset();
    (void)h->Write(blocks);
    benchmark::DoNotOptimize(h->Sum({}));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_MiMCElements)->Arg(1024);

void BM_Checksum(benchmark::State& state) {
  const auto version = static_cast<uint16_t>(state.range(0));
  const common::Bytes dict = benchsupport::mainnetBytes(static_cast<size_t>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(dictionary::Checksum(dict, version));
  state.SetBytesProcessed(state.iterations() * state.range(1));
}
// Crosses versions 0 and 1 with lengths of 64 KiB and 1 MiB: four runs.
BENCHMARK(BM_Checksum)->ArgsProduct({{0, 1}, {64 << 10, 1 << 20}})->Unit(benchmark::kMillisecond);

}  // namespace
