// SPDX-License-Identifier: Apache-2.0
// Blob maker benchmarks on mainnet blocks: filling 131,072-byte blobs, where
// each Write spends its time, the maker's memory, the three size estimates,
// and how zstd and brotli do on the same content.
//
// Filling: the eleven measured blocks (blob_inputs.hpp) are written in order;
// a refused block closes the blob and opens the next one. Write times are
// taken one by one (steady clock) and summarised as counters: median and
// maximum of the accepted writes, the refusing write, and the total per blob.
//
// Breakdown: the same sequence, with each accepted Write set beside the
// package functions that do its work on the same data: RLP decoding, sender
// recovery (ethereum::GetFrom per transaction), payload encoding, a second
// lzss::Compressor fed the same payloads (its Write = suffix-array build +
// parse), suffixarray::New over the accumulated content alone, and
// packing::PackAlign of header + stream. The minimum of five passes is kept
// for every piece; a table goes to stdout.
//
// The maker's memory is measured in bench_maker_memory (its own process).
//
// Estimates: each on one maker (senders cached after the first pass), and
// the block estimate on a new maker per pass, recovering every sender on 1
// and on 4 recovery threads.
//
// Comparison: per filled blob, its content (all block payloads) compressed by
// zstd at level 19 with the test dictionary (ZSTD_compress_usingDict) and by
// brotli at quality 11. The installed brotli (1.0.x) has no custom-dictionary
// API, so the dictionary is given as a prefix: the figure is
// size(dict ++ content) - size(dict); brotli without dictionary is shown too.
#include <benchmark/benchmark.h>
#include <brotli/encode.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "blob/v1/encode.hpp"
#include "blob_inputs.hpp"
#include "common/io.hpp"
#include "ethereum/signature.hpp"
#include "lzss/compressor.hpp"
#include "packing/packing.hpp"
#include "suffixarray/suffixarray.hpp"
#include "support.hpp"

namespace {

using benchblob::measuredBlocks;
using benchblob::secondsSince;
using Clock = std::chrono::steady_clock;

constexpr double kMs = 1e3;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kBreakdownPasses = 5;

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void BM_BlobFill(benchmark::State& state) {
  auto bm = benchblob::newMaker();
  std::vector<double> accepted, refused, perBlob;
  size_t blobs = 0;
  for (auto _ : state) {
    bm->Reset();
    double blobTime = 0;
    for (const auto& b : measuredBlocks()) {
      for (int attempt = 0; attempt < 2; ++attempt) {
        const auto t0 = Clock::now();
        auto ok = bm->Write(b.rlp, false);
        const double t = secondsSince(t0);
        if (!ok) {
          state.SkipWithError(ok.error().text().c_str());
          return;
        }
        blobTime += t;
        if (*ok) {
          accepted.push_back(t);
          break;
        }
        refused.push_back(t);
        if (bm->Len() == 0) break;
        perBlob.push_back(blobTime);
        blobTime = 0;
        ++blobs;
        bm->Reset();
      }
    }
    perBlob.push_back(blobTime);
    ++blobs;
  }
  state.counters["write_median_ms"] = median(accepted) * kMs;
  state.counters["write_max_ms"] = accepted.empty() ? 0 : *std::max_element(accepted.begin(), accepted.end()) * kMs;
  state.counters["refusing_write_ms"] = median(refused) * kMs;
  state.counters["blob_total_ms"] = median(perBlob) * kMs;
  state.counters["blobs_per_pass"] = static_cast<double>(blobs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BlobFill)->Unit(benchmark::kMillisecond);

struct Pieces {
  double write = 0, decode = 0, senders = 0, encode = 0, cwrite = 0, sa = 0, pack = 0;
  const char* block = "";
  size_t txs = 0, payload = 0, content = 0;
  bool accepted = false;
  void keepMin(const Pieces& o) {
    write = std::min(write, o.write);
    decode = std::min(decode, o.decode);
    senders = std::min(senders, o.senders);
    encode = std::min(encode, o.encode);
    cwrite = std::min(cwrite, o.cwrite);
    sa = std::min(sa, o.sa);
    pack = std::min(pack, o.pack);
  }
};

// One pass over the blocks; one entry per Write call of the maker.
std::vector<Pieces> breakdownPass(std::vector<int32_t>& saStore) {
  auto bm = benchblob::newMaker();
  auto cw = lzss::NewCompressor(benchblob::dictBytes());
  if (!cw) std::abort();
  std::vector<Pieces> out;
  common::Bytes payload, headerBytes, packed;
  for (const auto& b : measuredBlocks()) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      Pieces p;
      p.block = b.name.c_str();
      auto t0 = Clock::now();
      auto decoded = ethereum::DecodeBlockRlp(b.rlp);
      p.decode = secondsSince(t0);
      if (!decoded) std::abort();
      t0 = Clock::now();
      for (const auto& tx : decoded->Transactions) benchmark::DoNotOptimize(ethereum::GetFrom(tx));
      p.senders = secondsSince(t0);
      p.txs = decoded->Transactions.size();
      payload.clear();
      t0 = Clock::now();
      if (blob::v1::EncodeBlockForCompression(*decoded, payload)) std::abort();
      p.encode = secondsSince(t0);
      p.payload = payload.size();

      t0 = Clock::now();
      auto ok = bm->Write(b.rlp, false);
      p.write = secondsSince(t0);
      if (!ok) std::abort();
      p.accepted = *ok;
      if (*ok) {
        t0 = Clock::now();
        if (!(*cw)->Write(payload)) std::abort();
        p.cwrite = secondsSince(t0);
        const common::ByteView content = (*cw)->WrittenBytes();
        p.content = content.size();
        t0 = Clock::now();
        benchmark::DoNotOptimize(suffixarray::New(content, saStore));
        p.sa = secondsSince(t0);
        headerBytes.clear();
        common::VectorWriter hw(headerBytes);
        (void)bm->CurrentHeader().WriteTo(hw);
        packed.clear();
        const common::ByteView stream = (*cw)->Bytes();
        t0 = Clock::now();
        if (!packing::PackAlign(packed, headerBytes, blob::v1::kBlobPackingSize,
                                packing::WithAdditionalInput({stream})))
          std::abort();
        p.pack = secondsSince(t0);
      }
      out.push_back(p);
      if (*ok || bm->Len() == 0) break;
      bm->Reset();
      (*cw)->Reset();
    }
  }
  return out;
}

void BM_BlobWriteBreakdown(benchmark::State& state) {
  std::vector<int32_t> saStore(lzss::kMaxInputSize);
  std::vector<Pieces> best;
  for (auto _ : state) {
    for (int pass = 0; pass < kBreakdownPasses; ++pass) {
      auto p = breakdownPass(saStore);
      if (best.empty()) {
        best = std::move(p);
      } else {
        for (size_t i = 0; i < best.size() && i < p.size(); ++i) best[i].keepMin(p[i]);
      }
    }
  }
  std::printf("\n%-9s %4s %7s %7s | %8s | %7s %7s %7s %7s %7s %7s | %5s\n", "block", "txs", "payload", "content",
              "Write ms", "decode", "senders", "encode", "lzssW", "SA", "pack", "ratio");
  Pieces sum;
  int worst = 0;
  double worstRatio = 0;
  for (size_t i = 0; i < best.size(); ++i) {
    const Pieces& p = best[i];
    if (!p.accepted) {
      std::printf("%-9s %4zu %7zu %7s | %8.3f | refused (one-pass recompression and restore)\n", p.block, p.txs,
                  p.payload, "-", p.write * kMs);
      continue;
    }
    // Sum of the work a Write cannot avoid: suffix array + parse (the
    // compressor's Write) and the senders' recovery.
    const double ratio = p.write / (p.cwrite + p.senders);
    if (ratio > worstRatio) {
      worstRatio = ratio;
      worst = static_cast<int>(i);
    }
    std::printf("%-9s %4zu %7zu %7zu | %8.3f | %7.3f %7.3f %7.3f %7.3f %7.3f %7.3f | %5.2f\n", p.block, p.txs,
                p.payload, p.content, p.write * kMs, p.decode * kMs, p.senders * kMs, p.encode * kMs, p.cwrite * kMs,
                p.sa * kMs, p.pack * kMs, ratio);
    sum.write += p.write;
    sum.senders += p.senders;
    sum.cwrite += p.cwrite;
    sum.sa += p.sa;
    sum.pack += p.pack;
    sum.decode += p.decode;
  }
  std::printf("ratio = Write / (lzss Write [SA + parse] + senders); worst at entry %d\n", worst);
  state.counters["accepted_write_ms_sum"] = sum.write * kMs;
  state.counters["senders_ms_sum"] = sum.senders * kMs;
  state.counters["lzss_write_ms_sum"] = sum.cwrite * kMs;
  state.counters["sa_ms_sum"] = sum.sa * kMs;
  state.counters["parse_ms_sum"] = (sum.cwrite - sum.sa) * kMs;
  state.counters["pack_ms_sum"] = sum.pack * kMs;
  state.counters["decode_ms_sum"] = sum.decode * kMs;
  state.counters["ratio_total"] = sum.write / (sum.cwrite + sum.senders);
  state.counters["ratio_worst"] = worstRatio;
}
BENCHMARK(BM_BlobWriteBreakdown)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WorstCompressedBlockSize(benchmark::State& state) {
  auto bm = benchblob::newMaker();
  std::vector<const common::Bytes*> blocks;
  for (const auto& b : measuredBlocks()) {
    if (bm->WorstCompressedBlockSize(b.rlp)) blocks.push_back(&b.rlp);  // payloads over 256 KiB fail
  }
  size_t i = 0, bytes = 0;
  for (auto _ : state) {
    const common::Bytes& b = *blocks[i++ % blocks.size()];
    benchmark::DoNotOptimize(bm->WorstCompressedBlockSize(b));
    bytes += b.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["blocks"] = static_cast<double>(blocks.size());
}
BENCHMARK(BM_WorstCompressedBlockSize)->Unit(benchmark::kMillisecond);

// The same on a new maker for each pass (every sender recovered), with
// recovery on 1 and 4 threads.
void BM_WorstCompressedBlockSizeCold(benchmark::State& state) {
  std::vector<const common::Bytes*> blocks;
  {
    auto bm = benchblob::newMaker();
    for (const auto& b : measuredBlocks()) {
      if (bm->WorstCompressedBlockSize(b.rlp)) blocks.push_back(&b.rlp);
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto bm = benchblob::newMaker();
    if (bm->SetRecoveryThreads(static_cast<int>(state.range(0)))) std::abort();
    state.ResumeTiming();
    for (const common::Bytes* b : blocks) benchmark::DoNotOptimize(bm->WorstCompressedBlockSize(*b));
  }
  state.counters["blocks"] = static_cast<double>(blocks.size());
}
BENCHMARK(BM_WorstCompressedBlockSizeCold)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WorstCompressedTxSize(benchmark::State& state) {
  auto bm = benchblob::newMaker();
  std::vector<common::Bytes> txs;
  for (const auto& b : measuredBlocks()) {
    for (const auto& tx : b.decoded.Transactions) txs.push_back(ethereum::EncodeTransactionRlp(tx));
  }
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(bm->WorstCompressedTxSize(txs[i++ % txs.size()]));
  state.counters["txs"] = static_cast<double>(txs.size());
}
BENCHMARK(BM_WorstCompressedTxSize)->Unit(benchmark::kMicrosecond);

void BM_RawCompressedSize(benchmark::State& state) {
  auto bm = benchblob::newMaker();
  const common::Bytes data = benchsupport::mainnetBytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(bm->RawCompressedSize(data));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RawCompressedSize)
    ->Arg(1 << 10)
    ->Arg(16 << 10)
    ->Arg(128 << 10)
    ->Arg(256 << 10)
    ->Unit(benchmark::kMillisecond);

void ourCounters(benchmark::State& state, const benchblob::FilledBlob& fb) {
  const auto content = static_cast<double>(fb.content.size());
  state.counters["content_bytes"] = content;
  state.counters["blocks"] = static_cast<double>(fb.nbBlocks);
  state.counters["our_blob_bytes"] = static_cast<double>(fb.blob.size());
  state.counters["our_stream_bytes"] = static_cast<double>(fb.streamLen);
  state.counters["our_blob_ratio"] = content / static_cast<double>(fb.blob.size());
  state.counters["our_stream_ratio"] = content / static_cast<double>(fb.streamLen);
}

void BM_Zstd19Dict(benchmark::State& state) {
  const benchblob::FilledBlob* blob = benchblob::filledBlob(state.range(0));
  if (blob == nullptr) {
    state.SkipWithError("no such blob");
    return;
  }
  const benchblob::FilledBlob& fb = *blob;
  const common::Bytes& dict = benchblob::dictBytes();
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  common::Bytes out(ZSTD_compressBound(fb.content.size()));
  size_t n = 0;
  for (auto _ : state) {
    n = ZSTD_compress_usingDict(cctx, out.data(), out.size(), fb.content.data(), fb.content.size(), dict.data(),
                                dict.size(), 19);
    if (ZSTD_isError(n)) state.SkipWithError(ZSTD_getErrorName(n));
  }
  ZSTD_freeCCtx(cctx);
  ourCounters(state, fb);
  state.counters["zstd19_bytes"] = static_cast<double>(n);
  state.counters["zstd19_ratio"] = static_cast<double>(fb.content.size()) / static_cast<double>(n);
}

size_t brotli11(common::ByteView in) {
  std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(in.size()) + 1024);
  size_t n = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, in.size(), in.data(), &n,
                             out.data()))
    std::abort();
  return n;
}

void BM_Brotli11DictPrefix(benchmark::State& state) {
  const benchblob::FilledBlob* blob = benchblob::filledBlob(state.range(0));
  if (blob == nullptr) {
    state.SkipWithError("no such blob");
    return;
  }
  const benchblob::FilledBlob& fb = *blob;
  const common::Bytes& dict = benchblob::dictBytes();
  common::Bytes joined(dict);
  joined.insert(joined.end(), fb.content.begin(), fb.content.end());
  const size_t dictAlone = brotli11(dict);
  size_t n = 0;
  for (auto _ : state) n = brotli11(joined);
  const size_t plain = brotli11(fb.content);
  ourCounters(state, fb);
  state.counters["brotli11_prefix_bytes"] = static_cast<double>(n - dictAlone);
  state.counters["brotli11_prefix_ratio"] = static_cast<double>(fb.content.size()) / static_cast<double>(n - dictAlone);
  state.counters["brotli11_nodict_bytes"] = static_cast<double>(plain);
}

BENCHMARK(BM_Zstd19Dict)->DenseRange(0, benchblob::kMaxFilledBlobs - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Brotli11DictPrefix)->DenseRange(0, benchblob::kMaxFilledBlobs - 1)->Unit(benchmark::kMillisecond);

}  // namespace
