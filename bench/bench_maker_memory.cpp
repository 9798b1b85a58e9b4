// SPDX-License-Identifier: Apache-2.0
// Memory of one blob maker: resident set after NewBlobMaker and after filling
// a 131,072-byte blob from the measured mainnet blocks (Bytes() included, so
// the read-back check's decompression counts), and the process peak. A
// program of its own, so that the peak belongs to this maker alone.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include "blob_inputs.hpp"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// Resident set size now, from /proc/self/statm (Linux).
double residentMiB() {
  std::ifstream f("/proc/self/statm");
  long pages = 0, resident = 0;
  f >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / kMiB;
}

double peakMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;  // KiB on Linux
}

void BM_MakerMemory(benchmark::State& state) {
  (void)benchblob::measuredBlocks();  // inputs loaded before the first reading
  for (auto _ : state) {
    const double before = residentMiB();
    auto bm = benchblob::newMaker();
    const double created = residentMiB();
    size_t n = 0;
    for (const auto& b : benchblob::measuredBlocks()) {
      auto ok = bm->Write(b.rlp, false);
      if (!ok || !*ok) break;
      ++n;
    }
    auto bytes = bm->Bytes();
    benchmark::DoNotOptimize(bytes);
    const double filled = residentMiB();
    state.counters["rss_before_MiB"] = before;
    state.counters["maker_after_new_MiB"] = created - before;
    state.counters["maker_after_fill_MiB"] = filled - before;
    state.counters["process_peak_MiB"] = peakMiB();
    state.counters["blocks"] = static_cast<double>(n);
  }
}
BENCHMARK(BM_MakerMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
