// SPDX-License-Identifier: Apache-2.0
// LZSS codec benchmarks: decoder throughput, suffix-array construction,
// incremental compression as the blob maker drives it, and the standalone
// size estimate (of a 100 KB piece and of every block-sized mainnet block).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "lzss/compressor.hpp"
#include "lzss/stream.hpp"
#include "suffixarray/suffixarray.hpp"
#include "support.hpp"

namespace {

constexpr size_t kBlobInput = 780000;

// The dictionary of the samples: the start of three mainnet blocks.
const common::Bytes& dict() {
  static const common::Bytes d = [] {
    common::Bytes out;
    const auto& b = benchsupport::mainnetBlocks();
    for (size_t k : {0u, 2u, 4u}) out.insert(out.end(), b[k].begin(), b[k].end());
    out.resize(std::min<size_t>(out.size(), 65536));
    return out;
  }();
  return d;
}

// The mainnet blocks in order, the last one cut so that they total 780,000 bytes.
std::vector<common::ByteView> pieces(const common::Bytes& all) {
  std::vector<common::ByteView> out;
  size_t off = 0;
  for (const auto& b : benchsupport::mainnetBlocks()) {
    const size_t len = std::min(b.size(), all.size() - off);
    if (len == 0) break;
    out.push_back(common::ByteView(all).subspan(off, len));
    off += len;
  }
  return out;
}

std::unique_ptr<lzss::Compressor> compressor() { return std::move(lzss::NewCompressor(dict())).value(); }

void BM_Decompress(benchmark::State& state) {
  const common::Bytes input = benchsupport::mainnetBytes(kBlobInput);
  auto c = compressor();
  (void)c->Write(input);
  const common::Bytes stream(c->Bytes().begin(), c->Bytes().end());
  for (auto _ : state) {
    auto out = lzss::Decompress(stream, dict());
    benchmark::DoNotOptimize(out->data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
  state.counters["ratio"] = static_cast<double>(stream.size()) / static_cast<double>(input.size());
}
BENCHMARK(BM_Decompress)->Unit(benchmark::kMillisecond);

template <void (*Build)(common::ByteView, std::span<int32_t>)>
void BM_SuffixArray(benchmark::State& state) {
  const common::Bytes data = benchsupport::mainnetBytes(kBlobInput);
  std::vector<int32_t> sa(data.size());
  for (auto _ : state) {
    Build(data, sa);
    benchmark::DoNotOptimize(sa.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_SuffixArray<suffixarray::buildDivsufsort>)
    ->Name("BM_SuffixArray/divsufsort")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuffixArray<suffixarray::buildSais>)->Name("BM_SuffixArray/sais")->Unit(benchmark::kMillisecond);

// Writes the 780,000 bytes block by block after a Reset; reports the last
// write's time and, for comparison, the time of the suffix-array builds that
// the writes make (one over each accumulated prefix).
void BM_IncrementalCompress(benchmark::State& state) {
  const common::Bytes all = benchsupport::mainnetBytes(kBlobInput);
  const auto ps = pieces(all);
  auto c = compressor();
  double lastWrite = 0, saBuilds = 0;
  std::vector<int32_t> sa(all.size());
  for (auto _ : state) {
    c->Reset();
    for (size_t k = 0; k < ps.size(); ++k) {
      const auto t0 = std::chrono::steady_clock::now();
      (void)c->Write(ps[k]);
      if (k + 1 == ps.size()) lastWrite += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.PauseTiming();
    size_t prefix = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (const auto& p : ps) {
      prefix += p.size();
      benchmark::DoNotOptimize(suffixarray::New(common::ByteView(all).first(prefix), sa));
    }
    saBuilds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["writes"] = static_cast<double>(ps.size());
  state.counters["last_write_ms"] = 1e3 * lastWrite / n;
  state.counters["sa_builds_ms"] = 1e3 * saBuilds / n;
  state.counters["ratio"] = static_cast<double>(c->Len()) / static_cast<double>(all.size());
}
BENCHMARK(BM_IncrementalCompress)->Unit(benchmark::kMillisecond);

void BM_CompressOneWrite(benchmark::State& state) {
  const common::Bytes all = benchsupport::mainnetBytes(kBlobInput);
  auto c = compressor();
  for (auto _ : state) {
    c->Reset();
    (void)c->Write(all);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(all.size()));
}
BENCHMARK(BM_CompressOneWrite)->Unit(benchmark::kMillisecond);

void BM_CompressedSize256k(benchmark::State& state) {
  const common::Bytes piece = benchsupport::mainnetBytes(100000);
  auto c = compressor();
  for (auto _ : state) benchmark::DoNotOptimize(*c->CompressedSize256k(piece));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(piece.size()));
}
BENCHMARK(BM_CompressedSize256k)->Unit(benchmark::kMillisecond);

// The estimate of every mainnet block of at most 256 KiB, as RawCompressedSize
// prices it (block estimates price payloads of the same sizes).
void BM_BlockSizedEstimates(benchmark::State& state) {
  auto c = compressor();
  std::vector<common::ByteView> blocks;
  int64_t bytes = 0;
  for (const auto& b : benchsupport::mainnetBlocks()) {
    if (b.size() > static_cast<size_t>(lzss::kMaxEstimateSize)) continue;
    blocks.emplace_back(b);
    bytes += static_cast<int64_t>(b.size());
  }
  for (auto _ : state) {
    for (const auto b : blocks) benchmark::DoNotOptimize(*c->CompressedSize256k(b));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_BlockSizedEstimates)->Unit(benchmark::kMillisecond);

}  // namespace
