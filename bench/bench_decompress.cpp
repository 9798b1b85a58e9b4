// SPDX-License-Identifier: Apache-2.0
// Decompression of full 131,072-byte mainnet blobs (blob_inputs.hpp) into
// the RLP list of rebuilt blocks, set beside libbrotli decoding the same
// output in the same process.
//
//   BM_Decompress/i        blob::DecompressBlobTo with one Workspace kept from
//                          call to call (the in-place writer), plus what the C
//                          layer adds: copying the blob in; the result is
//                          written straight to the host's buffer
//   BM_DecompressNewWs/i   the same with a new Workspace per call (every
//                          buffer allocated and faulted in again)
//   BM_DecompressPlain/i   the record-building path: payloads decoded into
//                          records, rebuilt with ToStd, encoded, then listed
//   BM_BrotliDecode/i      BrotliDecoderDecompress of the very bytes that
//                          Decompress returns for blob i, compressed once at
//                          quality 11 (window 24); brotli has no dictionary
//                          here, which only makes its input larger
//
// Every rate counts output bytes (the RLP list), so the figures compare
// directly: bytes_per_second of a path / bytes_per_second of brotli.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>
#include <brotli/encode.h>

#include <cstring>
#include <string>
#include <vector>

#include "blob/dispatch.hpp"
#include "blob_inputs.hpp"
#include "dictionary/store.hpp"

namespace {

constexpr int kBrotliWindow = 24;

const dictionary::Store& store() {
  static const dictionary::Store s = [] {
    dictionary::Store st = dictionary::NewStore();
    const std::string path = benchblob::dictPath();
    if (st.Load(std::span<const std::string>(&path, 1))) std::abort();
    return st;
  }();
  return s;
}

const benchblob::FilledBlob* blobOrSkip(benchmark::State& state) {
  const benchblob::FilledBlob* b = benchblob::filledBlob(state.range(0));
  if (b == nullptr) state.SkipWithError("no such blob");
  return b;
}

void setCounters(benchmark::State& state, const benchblob::FilledBlob& fb, size_t outLen) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(outLen));
  state.counters["output_bytes"] = static_cast<double>(outLen);
  state.counters["blob_bytes"] = static_cast<double>(fb.blob.size());
  state.counters["blocks"] = static_cast<double>(fb.nbBlocks);
}

void BM_Decompress(benchmark::State& state) {
  const benchblob::FilledBlob* fb = blobOrSkip(state);
  if (fb == nullptr) return;
  blob::Workspace ws;
  common::Bytes in;
  std::vector<uint8_t> host(64u << 20);
  size_t n = 0;
  for (auto _ : state) {
    in.assign(fb->blob.begin(), fb->blob.end());
    auto r = blob::DecompressBlobTo(in, store(), ws, host);
    if (!r) {
      state.SkipWithError(r.error().text().c_str());
      return;
    }
    n = r->Size;
    if (!r->InDest) std::memcpy(host.data(), r->View.data(), n);
    benchmark::DoNotOptimize(host.data());
  }
  setCounters(state, *fb, n);
}

// Times decompress(blob), a call that returns a newly allocated result.
template <typename Decompress>
void runDecompress(benchmark::State& state, Decompress decompress) {
  const benchblob::FilledBlob* fb = blobOrSkip(state);
  if (fb == nullptr) return;
  size_t n = 0;
  for (auto _ : state) {
    auto r = decompress(fb->blob);
    if (!r) {
      state.SkipWithError(r.error().text().c_str());
      return;
    }
    n = r->size();
    benchmark::DoNotOptimize(r->data());
  }
  setCounters(state, *fb, n);
}

void BM_DecompressNewWs(benchmark::State& state) {
  runDecompress(state, [](const auto& in) { return blob::DecompressBlob(in, store()); });
}

void BM_DecompressPlain(benchmark::State& state) {
  runDecompress(state, [](const auto& in) { return blob::DecompressBlobPlain(in, store()); });
}

void BM_BrotliDecode(benchmark::State& state) {
  const benchblob::FilledBlob* fb = blobOrSkip(state);
  if (fb == nullptr) return;
  auto out = blob::DecompressBlob(fb->blob, store());
  if (!out) {
    state.SkipWithError(out.error().text().c_str());
    return;
  }
  std::vector<uint8_t> packed(BrotliEncoderMaxCompressedSize(out->size()) + 1024);
  size_t packedLen = packed.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, kBrotliWindow, BROTLI_MODE_GENERIC, out->size(), out->data(),
                             &packedLen, packed.data())) {
    state.SkipWithError("brotli compression failed");
    return;
  }
  std::vector<uint8_t> back(out->size());
  for (auto _ : state) {
    size_t backLen = back.size();
    if (BrotliDecoderDecompress(packedLen, packed.data(), &backLen, back.data()) != BROTLI_DECODER_RESULT_SUCCESS ||
        backLen != out->size()) {
      state.SkipWithError("brotli decoding failed");
      return;
    }
    benchmark::DoNotOptimize(back.data());
  }
  setCounters(state, *fb, out->size());
  state.counters["brotli_bytes"] = static_cast<double>(packedLen);
}

BENCHMARK(BM_Decompress)->DenseRange(0, benchblob::kMaxFilledBlobs - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecompressNewWs)->DenseRange(0, benchblob::kMaxFilledBlobs - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecompressPlain)->DenseRange(0, benchblob::kMaxFilledBlobs - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrotliDecode)->DenseRange(0, benchblob::kMaxFilledBlobs - 1)->Unit(benchmark::kMicrosecond);

}  // namespace
