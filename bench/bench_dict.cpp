// SPDX-License-Identifier: Apache-2.0
// Dictionary training speed.
//
// BM_Train trains a 64 KiB dictionary from n MB of block payloads (see
// dict_inputs.hpp); BM_ZstdFastCover runs zstd's default trainer
// (ZDICT_trainFromBuffer, fastcover) on the same samples as the reference,
// in the same run. Both report bytes per second of training input.
#include <benchmark/benchmark.h>

#include <zdict.h>

#include "dict_inputs.hpp"
#include "dictionary/train.hpp"

namespace {

constexpr size_t kMiB = size_t{1} << 20;

const std::vector<common::Bytes>& trainingSet(size_t mb) {
  static std::vector<std::pair<size_t, std::vector<common::Bytes>>> cache;
  for (const auto& [m, v] : cache) {
    if (m == mb) return v;
  }
  cache.emplace_back(mb, benchdict::largeTrainingSet(mb * kMiB));
  return cache.back().second;
}

void BM_Train(benchmark::State& state) {
  const auto& set = trainingSet(static_cast<size_t>(state.range(0)));
  const auto v = benchdict::views(set);
  size_t bytes = 0;
  for (const auto& s : set) bytes += s.size();
  for (auto _ : state) {
    auto d = dictionary::Train(v, dictionary::kDefaultTrainedDictSize);
    if (!d) state.SkipWithError(d.error().text().c_str());
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Train)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZstdFastCover(benchmark::State& state) {
  const auto& set = trainingSet(static_cast<size_t>(state.range(0)));
  common::Bytes flat;
  std::vector<size_t> sizes;
  for (const auto& s : set) {
    flat.insert(flat.end(), s.begin(), s.end());
    sizes.push_back(s.size());
  }
  common::Bytes dict(dictionary::kDefaultTrainedDictSize);
  for (auto _ : state) {
    const size_t n =
        ZDICT_trainFromBuffer(dict.data(), dict.size(), flat.data(), sizes.data(), static_cast<unsigned>(sizes.size()));
    if (ZDICT_isError(n)) state.SkipWithError(ZDICT_getErrorName(n));
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * flat.size()));
}
BENCHMARK(BM_ZstdFastCover)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
