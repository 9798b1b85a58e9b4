// SPDX-License-Identifier: Apache-2.0
// Legacy v0 path: unpacking of the 31-bytes-per-word form and the legacy
// LZSS decoder, on mainnet bytes.
//
// The stream is made here from mainnet bytes: runs of literals (reserved
// values through one-byte dictionary references), with a short, a long and a
// dictionary reference after every 48 input bytes, at levels 1 and 8.
#include <benchmark/benchmark.h>

#include "blob/v0/blob.hpp"
#include "blob/v0/lzss/lzss.hpp"
#include "common/bitio.hpp"
#include "support.hpp"

namespace {

namespace lz = blob::v0::lzss;

constexpr size_t kInput = 1 << 20;
constexpr size_t kDictSize = 1 << 16;
constexpr size_t kRun = 48;

common::Bytes makeStream(uint8_t level, const common::Bytes& dict) {
  const common::Bytes data = benchsupport::mainnetBytes(kInput);
  const auto kinds = lz::InitBackRefTypes(dict.size(), level);
  common::Bytes out = {0, 0, level};
  common::BitWriter bw(out);
  auto ref = [&](const lz::BackrefType& t, uint64_t len, uint64_t field) {
    bw.writeBits(t.Delimiter, 8);
    bw.writeBits(len - 1, t.NbBitsLength);
    bw.writeBits(field, t.NbBitsAddress);
  };
  size_t n = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] >= lz::kLongDelimiter) {
      ref(kinds.dictType, 1, dict.size() - 3 + (0xFF - data[i]));  // FF FE FD at the end
    } else {
      bw.writeBits(data[i], 8);
    }
    ++n;
    if (i % kRun == kRun - 1) {
      ref(kinds.shortType, 32, 1000 < n ? 999 : n - 1);
      ref(kinds.longType, 64, 100000 < n + 32 ? 99999 : n + 31);
      ref(kinds.dictType, 100, (i * 31) % (dict.size() - 100));
      n += 196;
    }
  }
  bw.align();
  return out;
}

void BM_V0LegacyDecompress(benchmark::State& state) {
  const auto level = static_cast<uint8_t>(state.range(0));
  const common::Bytes dict = lz::AugmentDict(benchsupport::mainnetBytes(kDictSize));
  const common::Bytes stream = makeStream(level, dict);
  size_t outLen = 0;
  for (auto _ : state) {
    auto r = lz::Decompress(stream, dict);
    if (!r) state.SkipWithError(r.error().text().c_str());
    outLen = r ? r->size() : 0;
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * outLen));
  state.counters["ratio"] = static_cast<double>(stream.size()) / static_cast<double>(outLen);
}
BENCHMARK(BM_V0LegacyDecompress)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_V0UnpackAlign(benchmark::State& state) {
  const common::Bytes data = benchsupport::mainnetBytes(kInput);
  common::Bytes packed;
  for (size_t i = 0; i < data.size(); i += 31) {
    packed.push_back(0);
    for (size_t j = 0; j < 31; ++j) packed.push_back(i + j < data.size() ? data[i + j] : 0);
  }
  // Marker for the zero padding of the last word.
  const size_t pad = (31 - data.size() % 31) % 31;
  if (pad == 0) packed.insert(packed.end(), {0, 31});
  packed.resize((packed.size() + 31) / 32 * 32, 0);
  if (pad != 0) packed[packed.size() - pad] = static_cast<uint8_t>(pad);
  for (auto _ : state) {
    auto r = blob::v0::UnpackAlign(packed);
    if (!r) state.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * packed.size()));
}
BENCHMARK(BM_V0UnpackAlign)->Unit(benchmark::kMillisecond);

}  // namespace
