// SPDX-License-Identifier: Apache-2.0
// Packing and unpacking throughput at 254 bits per word (the blob layout).
#include <benchmark/benchmark.h>

#include "packing/packing.hpp"
#include "support.hpp"

namespace {

void BM_PackAlign254(benchmark::State& state) {
  const common::Bytes data = benchsupport::mainnetBytes(static_cast<size_t>(state.range(0)));
  common::Bytes out;
  for (auto _ : state) {
    // Emptying the buffer rather than making a new one lets later passes reuse its capacity, so
    // the figure is mostly packing and not allocation.
    out.clear();
    benchmark::DoNotOptimize(packing::PackAlign(out, data, 254));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PackAlign254)->Arg(1 << 20);

void BM_PackAlign254WithAdditionalInput(benchmark::State& state) {
  const common::Bytes data = benchsupport::mainnetBytes(static_cast<size_t>(state.range(0)));
  // Both views point into data, which must outlive the loop. At 1 << 20 bytes the split is 100 and
  // 1,048,476, so the total input equals that of BM_PackAlign254 and the two rates compare
  // directly.
  const common::ByteView header = common::ByteView(data).first(100), rest = common::ByteView(data).subspan(100);
  common::Bytes out;
  for (auto _ : state) {
    out.clear();
    benchmark::DoNotOptimize(packing::PackAlign(out, header, 254, packing::WithAdditionalInput({rest})));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PackAlign254WithAdditionalInput)->Arg(1 << 20);

void BM_UnpackAlign254(benchmark::State& state) {
  const common::Bytes data = benchsupport::mainnetBytes(static_cast<size_t>(state.range(0)));
  // Packed once, outside the timed loop, so that only unpacking is measured.
  common::Bytes packed;
  (void)packing::PackAlign(packed, data, 254);
  for (auto _ : state) benchmark::DoNotOptimize(packing::UnpackAlign(packed, 254, false));
  // Counts the bytes before packing, not packed.size(), which keeps this rate on the same basis as
  // the packing ones.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UnpackAlign254)->Arg(1 << 20);

}  // namespace
