// SPDX-License-Identifier: Apache-2.0
// The expander's C interface as a host uses it: Decompress of full
// 131,072-byte blobs of mainnet blocks, set beside zstd decompressing the
// same content (level 19, same dictionary, prepared once as a ZSTD_DDict, as
// the expander's store holds its dictionary), and Init + LoadDictionaries of
// a 64 KiB dictionary.
//
// Blobs are made here with the blob maker from the measured mainnet blocks
// (blob_inputs.hpp). Decompress rates count its output, the RLP list of the
// rebuilt blocks (bytes_per_second), and the blob content it decoded
// (content_per_second, the figure to set beside zstd's). The LZSS decoder
// alone on the blob's stream is measured too: the part of Decompress that
// does what zstd does.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zstd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "blob_inputs.hpp"
#include "common/file.hpp"
#include "expander.h"
#include "lzss/priming.hpp"
#include "lzss/stream.hpp"
#include "support.hpp"

namespace {

constexpr size_t kOutSize = 64u << 20;
constexpr size_t kDict64K = 64u << 10;

void loadTestDictionary() {
  static const bool loaded = [] {
    Init();
    std::string path = benchblob::dictPath();
    if (LoadDictionaries(path.data()) != 1) std::abort();
    return true;
  }();
  (void)loaded;
}

void BM_ExpanderDecompress(benchmark::State& state) {
  const benchblob::FilledBlob* blob = benchblob::filledBlob(state.range(0));
  if (blob == nullptr) {
    state.SkipWithError("no such blob");
    return;
  }
  const benchblob::FilledBlob& fb = *blob;
  loadTestDictionary();
  std::vector<char> bytes(fb.blob.begin(), fb.blob.end());
  std::vector<char> out(kOutSize);
  int n = 0;
  for (auto _ : state) {
    n = Decompress(bytes.data(), static_cast<int>(bytes.size()), out.data(), static_cast<int>(out.size()));
    if (n < 0) {
      char* e = Error();
      state.SkipWithError(e ? e : "Decompress failed");
      std::free(e);
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
  state.counters["content_per_second"] = benchmark::Counter(
      static_cast<double>(fb.content.size()) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["blob_bytes"] = static_cast<double>(fb.blob.size());
  state.counters["content_bytes"] = static_cast<double>(fb.content.size());
  state.counters["output_bytes"] = n;
  state.counters["blocks"] = static_cast<double>(fb.nbBlocks);
}

void BM_ZstdDecompress19Dict(benchmark::State& state) {
  const benchblob::FilledBlob* blob = benchblob::filledBlob(state.range(0));
  if (blob == nullptr) {
    state.SkipWithError("no such blob");
    return;
  }
  const benchblob::FilledBlob& fb = *blob;
  const common::Bytes& dict = benchblob::dictBytes();
  common::Bytes packed(ZSTD_compressBound(fb.content.size()));
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  const size_t n = ZSTD_compress_usingDict(cctx, packed.data(), packed.size(), fb.content.data(), fb.content.size(),
                                           dict.data(), dict.size(), 19);
  ZSTD_freeCCtx(cctx);
  if (ZSTD_isError(n)) {
    state.SkipWithError(ZSTD_getErrorName(n));
    return;
  }
  ZSTD_DDict* ddict = ZSTD_createDDict(dict.data(), dict.size());
  ZSTD_DCtx* dctx = ZSTD_createDCtx();
  common::Bytes out(fb.content.size());
  for (auto _ : state) {
    const size_t m = ZSTD_decompress_usingDDict(dctx, out.data(), out.size(), packed.data(), n, ddict);
    if (ZSTD_isError(m) || m != fb.content.size()) state.SkipWithError("zstd decompression failed");
    benchmark::DoNotOptimize(out.data());
  }
  ZSTD_freeDCtx(dctx);
  ZSTD_freeDDict(ddict);
  state.counters["content_per_second"] = benchmark::Counter(
      static_cast<double>(fb.content.size()) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["zstd19_bytes"] = static_cast<double>(n);
  state.counters["content_bytes"] = static_cast<double>(fb.content.size());
}

void BM_LzssDecodeStream(benchmark::State& state) {
  const benchblob::FilledBlob* blob = benchblob::filledBlob(state.range(0));
  if (blob == nullptr) {
    state.SkipWithError("no such blob");
    return;
  }
  const common::Bytes dict = lzss::AugmentDict(benchblob::dictBytes());
  for (auto _ : state) {
    auto r = lzss::Decompress(blob->stream, dict);
    if (!r || r->size() != blob->content.size()) state.SkipWithError("LZSS decoding failed");
    benchmark::DoNotOptimize(r);
  }
  state.counters["content_per_second"] = benchmark::Counter(
      static_cast<double>(blob->content.size()) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ExpanderDecompress)->DenseRange(0, benchblob::kMaxFilledBlobs - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LzssDecodeStream)->DenseRange(0, benchblob::kMaxFilledBlobs - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZstdDecompress19Dict)->DenseRange(0, benchblob::kMaxFilledBlobs - 1)->Unit(benchmark::kMicrosecond);

// A 64 KiB dictionary of mainnet bytes (it holds both reserved bytes).
std::string writeDict64K() {
  std::string p = "/tmp/bench_capi_dict64k_" + std::to_string(getpid()) + ".bin";
  if (auto e = common::writeFile(p, benchsupport::mainnetBytes(kDict64K))) std::abort();
  return p;
}

void BM_ExpanderInitLoadDictionaries64K(benchmark::State& state) {
  std::string path = writeDict64K();
  for (auto _ : state) {
    Init();
    if (LoadDictionaries(path.data()) != 1) {
      char* e = Error();
      state.SkipWithError(e ? e : "LoadDictionaries failed");
      std::free(e);
      break;
    }
  }
  std::remove(path.c_str());
  Init();  // leave the store as the decompression benchmarks expect it
  std::string test = benchblob::dictPath();
  (void)LoadDictionaries(test.data());
}
BENCHMARK(BM_ExpanderInitLoadDictionaries64K)->Unit(benchmark::kMicrosecond);

}  // namespace
