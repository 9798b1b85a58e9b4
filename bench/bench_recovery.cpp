// SPDX-License-Identifier: Apache-2.0
// Sender recovery threads: fills of 131,072-byte blobs with the maker's
// recovery on 1, 2, 4 and 8 threads, wall time, from three shapes: the
// thirteen mainnet fixtures (0), their transactions dealt into blocks of 2
// (1) and of 10 (2). Counters: median accepted Write, and the time of all
// Writes per blob; the blobs are the same bytes for every thread count (the
// tests pin them).
// BM_AcceptedWriteThreads: each mainnet block that fits a blob on its own,
// written into a new maker (so its senders are recovered), on 1, 2 and 4
// threads; the counters are the sum of those Writes over nine passes, their
// median and their fastest (the one a noisy machine disturbs least).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "blob/v1/blob_maker.hpp"
#include "ethereum/codec.hpp"
#include "support/block_sequences.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The mainnet fixtures' RLP, type-3 transactions dropped.
const std::vector<common::Bytes>& mainnetRlp() {
  static const auto blocks = [] {
    std::vector<common::Bytes> out;
    for (const auto& b : block_sequences::mainnetBlocks(BLOB_FIXTURES_DIR)) out.push_back(ethereum::EncodeBlockRlp(b));
    return out;
  }();
  return blocks;
}

const std::vector<common::Bytes>& shapeRlp(int64_t shape) {
  static const auto dealt2 = block_sequences::dealtBlocks(block_sequences::mainnetBlocks(BLOB_FIXTURES_DIR), 2);
  static const auto dealt10 = block_sequences::dealtBlocks(block_sequences::mainnetBlocks(BLOB_FIXTURES_DIR), 10);
  return shape == 0 ? mainnetRlp() : shape == 1 ? dealt2 : dealt10;
}

void BM_FillThreads(benchmark::State& state) {
  const auto& blocks = shapeRlp(state.range(0));
  static const char* names[] = {"mainnet13", "dealt2", "dealt10"};
  state.SetLabel(names[state.range(0)]);
  std::vector<double> accepted;
  double total = 0;
  size_t blobs = 0;
  for (auto _ : state) {
    // A new maker each pass: its sender cache starts empty, so every pass
    // recovers every sender (only the Writes are timed).
    auto bm = blob::v1::BlobMaker::NewBlobMaker(131072, std::string(BLOB_FIXTURES_DIR) + "/dict/dict.bin");
    if (!bm || (*bm)->SetRecoveryThreads(static_cast<int>(state.range(1)))) std::abort();
    blobs = 1;
    for (const auto& b : blocks) {
      for (int attempt = 0; attempt < 2; ++attempt) {
        const auto t0 = Clock::now();
        auto ok = (*bm)->Write(b, false);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        total += s;
        if (!ok) std::abort();
        if (*ok) {
          accepted.push_back(s);
          break;
        }
        if ((*bm)->Len() == 0) break;
        (*bm)->Reset();
        ++blobs;
      }
    }
  }
  std::sort(accepted.begin(), accepted.end());
  state.counters["accepted_median_ms"] = accepted.empty() ? 0 : accepted[accepted.size() / 2] * 1e3;
  state.counters["per_blob_ms"] = total / static_cast<double>(blobs) / static_cast<double>(state.iterations()) * 1e3;
}
BENCHMARK(BM_FillThreads)->ArgsProduct({{0, 1, 2}, {1, 2, 4, 8}})->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_AcceptedWriteThreads(benchmark::State& state) {
  const auto& blocks = mainnetRlp();
  const std::string dict = std::string(BLOB_FIXTURES_DIR) + "/dict/dict.bin";
  std::vector<double> passes;
  for (auto _ : state) {
    double sum = 0;
    for (const auto& b : blocks) {
      state.PauseTiming();
      auto bm = blob::v1::BlobMaker::NewBlobMaker(131072, dict);
      if (!bm || (*bm)->SetRecoveryThreads(static_cast<int>(state.range(0)))) std::abort();
      state.ResumeTiming();
      const auto t0 = Clock::now();
      auto ok = (*bm)->Write(b, false);
      const double s = std::chrono::duration<double>(Clock::now() - t0).count();
      if (!ok) std::abort();
      if (*ok) sum += s;
    }
    passes.push_back(sum);
  }
  std::sort(passes.begin(), passes.end());
  state.counters["accepted_sum_ms"] = passes[passes.size() / 2] * 1e3;
  state.counters["accepted_min_ms"] = passes.front() * 1e3;
}
BENCHMARK(BM_AcceptedWriteThreads)->Arg(1)->Arg(2)->Arg(4)->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace
