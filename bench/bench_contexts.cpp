// SPDX-License-Identifier: Apache-2.0
// Contexts of the C interface in parallel: no lock is shared between them.
//
// BM_SqueezerFill: each thread owns one squeezer_ctx (131,072-byte limit, the
// test dictionary) and, per iteration, fills blobs from the eleven measured
// mainnet blocks the way a host does: squeezer_write until the blob is full,
// then squeezer_bytes (with its read-back check), squeezer_reset, and the
// refused block again. With threads:1 one context fills this half of the
// work; with threads:2 two contexts fill a half each at the same time. For
// threads:2 Google Benchmark divides the wall time by the iterations of both
// threads, so the cost of two contexts side by side against one context doing
// half the work is 2 x time(threads:2) / time(threads:1), the same as
// 2 x bytes_per_second(threads:1) / bytes_per_second(threads:2): 1.0 when
// nothing is shared (memory bandwidth and clock boost push it somewhat above;
// a shared lock would push it towards 2.0).
//
// BM_ExpanderDecompress: the same for expander contexts, each decompressing
// the first filled blob per iteration.
//
// BM_SqueezerStart: squeezer_new_from_dictionary on bytes no context of the
// process has seen (the test dictionary with one byte changed per iteration)
// against a second squeezer_new_from_dictionary on the same bytes right
// after; ratio = second / first.
#define BLOBCODEC_NO_LEGACY_API
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "blob_inputs.hpp"
#include "expander.h"
#include "squeezer.h"

namespace {

struct SqueezerFree {
  void operator()(squeezer_ctx* c) const noexcept { squeezer_free(c); }
};
struct ExpanderFree {
  void operator()(expander_ctx* c) const noexcept { expander_free(c); }
};

void BM_SqueezerFill(benchmark::State& state) {
  const auto& blocks = benchblob::measuredBlocks();
  std::unique_ptr<squeezer_ctx, SqueezerFree> sq(
      squeezer_new(benchblob::kBlobLimit, benchblob::dictPath().c_str(), nullptr));
  if (!sq) {
    state.SkipWithError("squeezer_new failed");
    return;
  }
  std::vector<uint8_t> blob(static_cast<size_t>(benchblob::kBlobLimit));
  int64_t blobs = 0;
  size_t rlpBytes = 0;
  for (auto _ : state) {
    squeezer_reset(sq.get());
    for (const auto& b : blocks) {
      int r = squeezer_write(sq.get(), b.rlp.data(), b.rlp.size());
      if (r == 0) {
        if (squeezer_bytes(sq.get(), blob.data(), blob.size()) != 0) {
          state.SkipWithError(squeezer_last_error(sq.get()));
          return;
        }
        ++blobs;
        squeezer_reset(sq.get());
        r = squeezer_write(sq.get(), b.rlp.data(), b.rlp.size());
      }
      if (r < 0) {
        state.SkipWithError(squeezer_last_error(sq.get()));
        return;
      }
      rlpBytes += r == 1 ? b.rlp.size() : 0;
    }
    if (squeezer_bytes(sq.get(), blob.data(), blob.size()) != 0) {
      state.SkipWithError(squeezer_last_error(sq.get()));
      return;
    }
    ++blobs;
  }
  state.SetBytesProcessed(static_cast<int64_t>(rlpBytes));
  state.counters["blobs_per_iter"] = benchmark::Counter(static_cast<double>(blobs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SqueezerFill)->Threads(1)->Threads(2)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ExpanderDecompress(benchmark::State& state) {
  const benchblob::FilledBlob* fb = benchblob::filledBlob(0);
  std::unique_ptr<expander_ctx, ExpanderFree> ex(expander_new());
  if (!fb || !ex || expander_load_dictionaries(ex.get(), benchblob::dictPath().c_str()) != 1) {
    state.SkipWithError("no blob or no dictionary");
    return;
  }
  std::vector<uint8_t> out(64u << 20);
  int64_t n = 0;
  for (auto _ : state) {
    n = expander_decompress(ex.get(), fb->blob.data(), fb->blob.size(), out.data(), out.size());
    if (n < 0) {
      state.SkipWithError(expander_last_error(ex.get()));
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * n);
}
BENCHMARK(BM_ExpanderDecompress)->Threads(1)->Threads(2)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SqueezerStart(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  common::Bytes dict = benchblob::dictBytes();
  double first = 0, second = 0;
  size_t k = 0;
  for (auto _ : state) {
    dict[k++ % dict.size()] ^= 0x5A;
    double t[2];
    for (double& ti : t) {
      const auto t0 = Clock::now();
      std::unique_ptr<squeezer_ctx, SqueezerFree> sq(
          squeezer_new_from_dictionary(benchblob::kBlobLimit, dict.data(), dict.size(), nullptr));
      ti = std::chrono::duration<double>(Clock::now() - t0).count();
      if (!sq) {
        state.SkipWithError("squeezer_new_from_dictionary failed");
        return;
      }
    }
    first += t[0];
    second += t[1];
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["first_ms"] = first / n * 1e3;
  state.counters["second_ms"] = second / n * 1e3;
  state.counters["ratio"] = first > 0 ? second / first : 0;
}
BENCHMARK(BM_SqueezerStart)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
