// SPDX-License-Identifier: Apache-2.0
// Filling 131,072-byte blobs from nine shapes of input, Write by Write.
//
// Shapes: the thirteen mainnet fixtures (type-3 transactions dropped); their
// transactions dealt into blocks of 2 and of 10 (tests/support/block_sequences.hpp);
// the generated small-block chain of 2,000 blocks of 300-500 payload bytes;
// its first 48 blocks repeated 50 times (2,400 blocks: near-identical traffic,
// the content cap closes the blob long before the limit); the real Scroll
// (112) and Ethereum (40) blocks of tests/fixtures/real, in block order.
// Two more shapes repeat long pieces that are not one run of the text:
// sameTxs96 is 96 blocks that all carry the transactions of mainnet block
// 19426587 (about 23 KB) behind a header of their own (number, time, hash),
// so every block ends in the same long piece; cycle3x40 is a cycle of three
// blocks written 40 times: two that carry the transactions of block 15537394
// (about 18.5 KB) behind headers of their own, then one of the small-block
// chain, so the period itself repeats a long piece.
// Filling is first fit in order: a Write that answers "full" closes the blob,
// the same block opens the next one.
//
// Counters (seconds unless named _us/_ms):
//   per_blob_ms        wall time of all Writes divided by the blobs made;
//   first_blob_ms      wall time of the Writes of the first blob (its
//                      refusal included);
//   first_write_us     median of the first 16 accepted Writes of each blob;
//   last_write_us      median of the last 16 accepted Writes of each full blob;
//   last_over_first    last_write_us / first_write_us;
//   max_write_us       the slowest accepted Write;
//   accepted_us        median accepted Write;
//   refused_us         median refusing Write (the one that closes a blob);
//   reaccepted_us      median Write of a refused block into the next blob;
//   txs                transactions in accepted blocks (a block larger than
//                      any blob is refused twice and never accepted, so shapes
//                      differ in what they carry);
//   per_ktx_ms         wall time of all Writes per 1,000 accepted transactions;
//   per_mb_ms          wall time of all Writes per MB of accepted block RLP.
// BM_Estimates sets WorstCompressedTxSize summed over a block's transactions
// beside a Write of that block into an empty blob (ratio = estimates / write),
// per mainnet block, cold (fresh makers: both sides recover every sender),
// warm (both sides find every sender cached) and primed (cold without the
// estimates' one-time set-up). floor = sender recovery alone (GetFrom of every
// transaction) / write: cold estimates recover every sender, so their ratio
// cannot fall below it. BM_TxEntrySize times the size
// estimate alone over every transaction entry. BM_SuffixSort times both suffix sorters by input length
// (the crossover of buildSuffixArray).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "blob/v1/blob_maker.hpp"
#include "blob/v1/senders.hpp"
#include "common/file.hpp"
#include "ethereum/codec.hpp"
#include "ethereum/signature.hpp"
#include "suffixarray/input_index.hpp"
#include "suffixarray/suffixarray.hpp"
#include "support.hpp"
#include "support/block_sequences.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using common::Bytes;

constexpr int64_t kLimit = 131072;
constexpr size_t kEdgeWrites = 16;
constexpr size_t kChainBlocks = 2000;

enum Shape : int64_t {
  kMainnet,
  kDealt2,
  kDealt10,
  kSmallChain,
  kRepeated,
  kScroll,
  kEthereum,
  kSameTxs,
  kCycle,
  kRepeatedTx,
};
constexpr size_t kRepeatedBlocks = 48, kRepeats = 50;
constexpr size_t kSameTxsBlocks = 96, kCycles = 40;

// The blocks of tests/fixtures/real/<folder>, by block number.
std::vector<Bytes> realBlocks(const char* folder) {
  std::vector<std::pair<uint64_t, std::filesystem::path>> files;
  for (const auto& e : std::filesystem::directory_iterator(std::string(BLOB_FIXTURES_DIR) + "/real/" + folder)) {
    if (e.path().extension() == ".rlp") files.emplace_back(std::stoull(e.path().stem().string()), e.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<Bytes> out;
  for (const auto& [number, path] : files) {
    auto r = common::readFile(path.string());
    if (!r) std::abort();
    out.push_back(std::move(r).value());
  }
  return out;
}

std::vector<Bytes> repeated() {
  const auto chain = block_sequences::smallBlockChain(kRepeatedBlocks);
  std::vector<Bytes> out;
  for (size_t r = 0; r < kRepeats; ++r) out.insert(out.end(), chain.begin(), chain.end());
  return out;
}

const std::vector<ethereum::Block>& mainnet() {
  static const auto b = block_sequences::mainnetBlocks(BLOB_FIXTURES_DIR);
  return b;
}

// count blocks that each carry the transactions of mainnet block `name`, each
// with a header of its own (dealt blocks are numbered in order).
std::vector<Bytes> sameTxs(const char* name, size_t count) {
  const ethereum::Block b = block_sequences::mainnetBlock(BLOB_FIXTURES_DIR, name);
  return block_sequences::dealtBlocks(std::vector<ethereum::Block>(count, b), b.Transactions.size());
}

std::vector<Bytes> cycle() {
  const auto big = sameTxs("15537394", 2);
  const auto small = block_sequences::smallBlockChain(1);
  std::vector<Bytes> out;
  for (size_t r = 0; r < kCycles; ++r) out.insert(out.end(), {big[0], big[1], small[0]});
  return out;
}

// The mainnet transactions two by two, each pair followed by the same
// transaction of 2-6 KB of calldata (the first such one): every block ends
// in a long piece the block before ends in too.
std::vector<Bytes> repeatedTx() {
  const ethereum::Transaction* longTx = nullptr;
  std::vector<ethereum::Transaction> txs;
  for (const auto& b : mainnet()) {
    for (const auto& tx : b.Transactions) {
      txs.push_back(tx);
      const size_t n = tx.Data().size();
      if (longTx == nullptr && n >= 2000 && n <= 6000) longTx = &tx;
    }
  }
  if (longTx == nullptr) std::abort();
  ethereum::Block source;
  for (size_t k = 0; k + 1 < txs.size(); k += 2) {
    if (&txs[k] == longTx || &txs[k + 1] == longTx) continue;
    source.Transactions.insert(source.Transactions.end(), {txs[k], txs[k + 1], *longTx});
  }
  return block_sequences::dealtBlocks({source}, 3);
}

const std::vector<Bytes>& blocks(int64_t shape) {
  static const std::vector<Bytes> shapes[10] = {[] {
                                                  std::vector<Bytes> out;
                                                  for (const auto& b : mainnet())
                                                    out.push_back(ethereum::EncodeBlockRlp(b));
                                                  return out;
                                                }(),
                                                block_sequences::dealtBlocks(mainnet(), 2),
                                                block_sequences::dealtBlocks(mainnet(), 10),
                                                block_sequences::smallBlockChain(kChainBlocks),
                                                repeated(),
                                                realBlocks("scroll-zkvm-prover"),
                                                realBlocks("ethereum-zeth-noblob"),
                                                sameTxs("19426587", kSameTxsBlocks),
                                                cycle(),
                                                repeatedTx()};
  return shapes[shape];
}

const char* shapeName(int64_t shape) {
  static const char* names[] = {"mainnet13", "dealt2",     "dealt10",   "chain2000", "repeated48x50",
                                "scroll112", "ethereum40", "sameTxs96", "cycle3x40", "repeatedTx"};
  return names[shape];
}

std::unique_ptr<blob::v1::BlobMaker> newMaker() {
  auto bm = blob::v1::BlobMaker::NewBlobMaker(kLimit, std::string(BLOB_FIXTURES_DIR) + "/dict/dict.bin");
  if (!bm) std::abort();
  return std::move(bm).value();
}

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct FillTimes {
  double total = 0;
  double firstBlob = 0;
  size_t blobs = 0, txs = 0, bytes = 0;
  std::vector<double> accepted, refused, reaccepted, first, last;
};

size_t txCount(const Bytes& rlp) {
  auto b = ethereum::DecodeBlockRlp(rlp);
  return b ? b->Transactions.size() : 0;
}

// One fill of all blocks of a shape, every Write timed.
FillTimes fill(blob::v1::BlobMaker& bm, const std::vector<Bytes>& in) {
  FillTimes t;
  std::vector<double> blob;
  auto closeBlob = [&](bool full) {
    for (size_t k = 0; k < std::min(kEdgeWrites, blob.size()); ++k) t.first.push_back(blob[k]);
    if (full && blob.size() >= 2 * kEdgeWrites) {
      for (size_t k = blob.size() - kEdgeWrites; k < blob.size(); ++k) t.last.push_back(blob[k]);
    }
    blob.clear();
    ++t.blobs;
  };
  bm.Reset();
  for (const Bytes& b : in) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      const auto t0 = Clock::now();
      auto ok = bm.Write(b, false);
      const double s = since(t0);
      t.total += s;
      if (t.blobs == 0) t.firstBlob += s;
      if (!ok) std::abort();
      if (*ok) {
        t.accepted.push_back(s);
        blob.push_back(s);
        t.txs += txCount(b);
        t.bytes += b.size();
        if (attempt == 1) t.reaccepted.push_back(s);
        break;
      }
      if (bm.Len() == 0) break;  // fits no blob
      t.refused.push_back(s);
      closeBlob(true);
      bm.Reset();
    }
  }
  if (bm.Len() > 0) closeBlob(false);
  return t;
}

void report(benchmark::State& state, const FillTimes& t) {
  constexpr double us = 1e6, ms = 1e3;
  state.counters["blobs"] = static_cast<double>(t.blobs);
  state.counters["per_blob_ms"] = t.total / static_cast<double>(std::max<size_t>(t.blobs, 1)) * ms;
  state.counters["first_blob_ms"] = t.firstBlob * ms;
  state.counters["first_write_us"] = median(t.first) * us;
  state.counters["last_write_us"] = median(t.last) * us;
  state.counters["last_over_first"] = t.first.empty() ? 0 : median(t.last) / median(t.first);
  state.counters["max_write_us"] =
      t.accepted.empty() ? 0 : *std::max_element(t.accepted.begin(), t.accepted.end()) * us;
  state.counters["accepted_us"] = median(t.accepted) * us;
  state.counters["refused_us"] = median(t.refused) * us;
  state.counters["reaccepted_us"] = median(t.reaccepted) * us;
  state.counters["txs"] = static_cast<double>(t.txs);
  state.counters["per_ktx_ms"] = t.txs > 0 ? t.total / static_cast<double>(t.txs) * 1e3 * ms : 0;
  state.counters["per_mb_ms"] = t.bytes > 0 ? t.total / static_cast<double>(t.bytes) * 1e6 * ms : 0;
}

void BM_Fill(benchmark::State& state) {
  const auto& in = blocks(state.range(0));
  state.SetLabel(shapeName(state.range(0)));
  auto bm = newMaker();
  FillTimes t;
  for (auto _ : state) t = fill(*bm, in);
  report(state, t);
}
BENCHMARK(BM_Fill)->DenseRange(kMainnet, kCycle)->Iterations(1)->Unit(benchmark::kMillisecond);

// The real blocks filled as BM_Fill does, each accepted Write beside its
// parts measured apart on the same input: recovery (the block's senders
// recovered with an empty cache, as a first sight of the block does), index
// (a standalone input index brought up to the content after the Write, the
// compressor's own index step) and the rest (parse, encoding, packing: the
// Write's time minus the two). Sums over all accepted Writes, in ms.
void BM_RealBreakdown(benchmark::State& state) {
  const auto& in = blocks(state.range(0));
  state.SetLabel(shapeName(state.range(0)));
  double write = 0, recovery = 0, index = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    auto bm = newMaker();
    suffixarray::InputIndex idx;
    std::vector<blob::v1::RecoveredSender> out;
    for (const Bytes& b : in) {
      for (int attempt = 0; attempt < 2; ++attempt) {
        auto t0 = Clock::now();
        auto ok = bm->Write(b, false);
        const double s = since(t0);
        if (!ok) std::abort();
        if (!*ok) {
          if (bm->Len() == 0) break;
          bm->Reset();
          idx.Clear();
          continue;
        }
        write += s;
        bytes += b.size();
        auto block = ethereum::DecodeBlockRlp(b);
        blob::v1::SenderCache cache;
        t0 = Clock::now();
        blob::v1::RecoverSenders(block->Transactions, cache, nullptr, out);
        recovery += since(t0);
        t0 = Clock::now();
        idx.Append(bm->Compressor().WrittenBytes());
        index += since(t0);
        break;
      }
    }
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["write_ms"] = write / n * 1e3;
  state.counters["recovery_ms"] = recovery / n * 1e3;
  state.counters["index_ms"] = index / n * 1e3;
  state.counters["rest_ms"] = (write - recovery - index) / n * 1e3;
  state.counters["per_mb_ms"] = bytes > 0 ? write / static_cast<double>(bytes) * 1e6 * 1e3 : 0;
}
BENCHMARK(BM_RealBreakdown)->Arg(kScroll)->Arg(kEthereum)->Iterations(3)->Unit(benchmark::kMillisecond);

// After a refusal both makers start the next blob with the refused block
// (or empty, when it fits neither alone).
void startBoth(blob::v1::BlobMaker& small, blob::v1::BlobMaker& big, common::ByteView b) {
  small.Reset();
  big.Reset();
  if (!*small.Write(b, false) || !*big.Write(b, false)) {
    small.Reset();
    big.Reset();
  }
}

// Refusals beside acceptances of the same block: a maker at 131,072 bytes and
// one at 1 MiB take the same blocks; when the first refuses a block, the
// second's (accepted) Write of it after the same content is one reference,
// and a Write of it into a fresh maker (an empty blob, every sender
// recovered) the other. New makers each pass, so every maker recovers every
// block's senders; the passes make the same refusals, and each one's time is
// the fastest of the passes, which keeps a noisy machine's stalls out.
void BM_Refusal(benchmark::State& state) {
  const auto& in = blocks(state.range(0));
  state.SetLabel(shapeName(state.range(0)));
  std::vector<double> refused, accepted, fresh;
  for (auto _ : state) {
    auto small = newMaker();
    auto big = blob::v1::BlobMaker::NewBlobMaker(1 << 20, std::string(BLOB_FIXTURES_DIR) + "/dict/dict.bin");
    if (!big) std::abort();
    size_t k = 0;
    for (const Bytes& b : in) {
      auto t0 = Clock::now();
      auto ok = small->Write(b, false);
      const double ts = since(t0);
      if (!ok) std::abort();
      t0 = Clock::now();
      auto okBig = (*big)->Write(b, false);
      const double tb = since(t0);
      if (!okBig) std::abort();
      if (*ok) continue;
      if (small->Len() > 0 && *okBig) {
        auto first = newMaker();
        t0 = Clock::now();
        auto okFresh = first->Write(b, false);
        const double tf = since(t0);
        if (!okFresh) std::abort();
        if (k == refused.size()) {
          refused.push_back(ts);
          accepted.push_back(tb);
          fresh.push_back(tf);
        }
        refused[k] = std::min(refused[k], ts);
        accepted[k] = std::min(accepted[k], tb);
        fresh[k] = std::min(fresh[k], tf);
        ++k;
      }
      startBoth(*small, **big, b);
    }
  }
  double r = 0, a = 0, f = 0;
  for (size_t k = 0; k < refused.size(); ++k) {
    r += refused[k];
    a += accepted[k];
    f += fresh[k];
  }
  state.counters["refusals"] = static_cast<double>(refused.size());
  state.counters["refused_ms"] = r * 1e3;
  state.counters["accepted_same_ms"] = a * 1e3;
  state.counters["fresh_ms"] = f * 1e3;
  state.counters["ratio"] = a > 0 ? r / a : 0;
  state.counters["ratio_fresh"] = f > 0 ? r / f : 0;
}
BENCHMARK(BM_Refusal)
    ->DenseRange(kMainnet, kSmallChain)
    ->Arg(kScroll)
    ->Arg(kEthereum)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// Estimates and Writes of the same block, timed in one run in three settings:
//   cold (0):   a fresh maker for the estimates and a fresh maker for the
//               Write of every block, so both sides recover every sender;
//               the estimates' first call also builds the dictionary's
//               automaton (once per maker);
//   warm (1):   one maker for both, whose sender cache already holds every
//               sender (a first untimed pass fills it);
//   primed (2): as cold, the automaton built by an untimed estimate of an
//               unrelated piece first: sender recovery without set-up.
void BM_Estimates(benchmark::State& state) {
  const bool warm = state.range(0) == 1;
  const bool primed = state.range(0) == 2;
  state.SetLabel(warm ? "warm" : primed ? "primed" : "cold");
  std::vector<std::vector<Bytes>> txs;
  std::vector<Bytes> rlps;
  size_t nbTxs = 0;
  for (const auto& b : mainnet()) {
    txs.emplace_back();
    for (const auto& tx : b.Transactions) txs.back().push_back(ethereum::EncodeTransactionRlp(tx));
    nbTxs += b.Transactions.size();
    rlps.push_back(ethereum::EncodeBlockRlp(b));
  }
  auto shared = newMaker();
  if (warm) {
    for (size_t k = 0; k < rlps.size(); ++k) {
      for (const auto& tx : txs[k]) benchmark::DoNotOptimize(shared->WorstCompressedTxSize(tx));
      shared->Reset();
      benchmark::DoNotOptimize(shared->Write(rlps[k], false));
    }
  }
  double est = 0, write = 0, recovery = 0;
  for (auto _ : state) {
    est = 0;
    write = 0;
    recovery = 0;
    for (size_t k = 0; k < rlps.size(); ++k) {
      std::unique_ptr<blob::v1::BlobMaker> estMaker, writeMaker;
      if (!warm) {
        estMaker = newMaker();
        writeMaker = newMaker();
      }
      blob::v1::BlobMaker& e = warm ? *shared : *estMaker;
      blob::v1::BlobMaker& w = warm ? *shared : *writeMaker;
      if (primed) benchmark::DoNotOptimize(e.RawCompressedSize(Bytes(64, 1)));
      auto t0 = Clock::now();
      for (const auto& tx : txs[k]) benchmark::DoNotOptimize(e.WorstCompressedTxSize(tx));
      est += since(t0);
      w.Reset();
      t0 = Clock::now();
      benchmark::DoNotOptimize(w.Write(rlps[k], false));
      write += since(t0);
      t0 = Clock::now();
      for (const auto& tx : mainnet()[k].Transactions) benchmark::DoNotOptimize(ethereum::GetFrom(tx));
      recovery += since(t0);
    }
  }
  state.counters["txs"] = static_cast<double>(nbTxs);
  state.counters["estimates_ms"] = est * 1e3;
  state.counters["writes_ms"] = write * 1e3;
  state.counters["per_tx_us"] = est / static_cast<double>(nbTxs) * 1e6;
  state.counters["ratio"] = est / write;
  state.counters["floor"] = recovery / write;
}
BENCHMARK(BM_Estimates)->Arg(0)->Arg(1)->Arg(2)->Iterations(2)->Unit(benchmark::kMillisecond);

// CompressedSize256k alone over every mainnet transaction entry (sender and
// signing payload, as the transaction estimate prices it): per_tx_us.
void BM_TxEntrySize(benchmark::State& state) {
  auto bm = newMaker();
  blob::v1::SenderCache cache;
  std::vector<Bytes> entries;
  for (const auto& b : mainnet()) {
    for (const auto& tx : b.Transactions) {
      entries.emplace_back();
      if (blob::v1::EncodeTxWithCache(tx, cache, entries.back())) std::abort();
    }
  }
  const lzss::Compressor& c = bm->Compressor();
  // Time and bytes of the entries up to 16 KiB and of the longer ones.
  double time[2] = {0, 0};
  size_t bytes[2] = {0, 0};
  for (auto _ : state) {
    for (const auto& e : entries) {
      const size_t k = e.size() > 16384 ? 1 : 0;
      const auto t0 = Clock::now();
      benchmark::DoNotOptimize(*c.CompressedSize256k(e, lzss::Compressor::Repeats::Few));
      time[k] += since(t0);
      bytes[k] += e.size();
    }
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["txs"] = static_cast<double>(entries.size());
  state.counters["avg_bytes"] =
      static_cast<double>(bytes[0] + bytes[1]) / iterations / static_cast<double>(entries.size());
  state.counters["per_tx_us"] = (time[0] + time[1]) / iterations / static_cast<double>(entries.size()) * 1e6;
  state.counters["upto16k_ns_per_byte"] = time[0] / static_cast<double>(std::max<size_t>(bytes[0], 1)) * 1e9;
  state.counters["over16k_ns_per_byte"] = time[1] / static_cast<double>(std::max<size_t>(bytes[1], 1)) * 1e9;
}
BENCHMARK(BM_TxEntrySize)->Unit(benchmark::kMillisecond);

void BM_SuffixSort(benchmark::State& state) {
  const Bytes data = benchsupport::mainnetBytes(static_cast<size_t>(state.range(1)));
  std::vector<int32_t> sa(data.size());
  for (auto _ : state) {
    if (state.range(0) == 0) {
      suffixarray::buildSais(data, sa);
    } else {
      suffixarray::buildDivsufsort(data, sa);
    }
    benchmark::DoNotOptimize(sa.data());
  }
  state.SetLabel(state.range(0) == 0 ? "sais" : "divsufsort");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(1));
}
BENCHMARK(BM_SuffixSort)->ArgsProduct({{0, 1}, {256, 1024, 4096, 6144, 8192, 12288, 16384, 65536, 262144, 1048576}});

}  // namespace

// The refusals of BM_Refusal's first pass one by one, for instruction counts
// (valgrind --tool=callgrind): the k-th refusing Write, the accepted Write of
// the same block after the same content and the Write into a fresh maker run
// inside refusedWrite<k>, acceptedWrite<k> and freshWrite<k> (k < 8), so that
// callgrind_annotate --inclusive=yes gives each one. Wall times per refusal
// are counters refused_k_ms, accepted_k_ms and fresh_k_ms.
template <int K>
[[gnu::noinline]] bool refusedWrite(blob::v1::BlobMaker& m, const Bytes& b) {
  return *m.Write(b, false);
}
template <int K>
[[gnu::noinline]] bool acceptedWrite(blob::v1::BlobMaker& m, const Bytes& b) {
  return *m.Write(b, false);
}
template <int K>
[[gnu::noinline]] bool freshWrite(blob::v1::BlobMaker& m, const Bytes& b) {
  return *m.Write(b, false);
}
template <int... K>
bool markedWrite(int kind, size_t k, blob::v1::BlobMaker& m, const Bytes& b, std::integer_sequence<int, K...>) {
  bool out = false;
  const bool found = ((k == K ? (out = kind == 0   ? refusedWrite<K>(m, b)
                                       : kind == 1 ? acceptedWrite<K>(m, b)
                                                   : freshWrite<K>(m, b),
                                 true)
                              : false) ||
                      ...);
  if (!found) out = *m.Write(b, false);
  return out;
}

void BM_RefusalCost(benchmark::State& state) {
  const auto& in = blocks(state.range(0));
  state.SetLabel(shapeName(state.range(0)));
  for (auto _ : state) {
    auto small = newMaker();
    auto big = blob::v1::BlobMaker::NewBlobMaker(1 << 20, std::string(BLOB_FIXTURES_DIR) + "/dict/dict.bin");
    if (!big) std::abort();
    size_t k = 0;
    // Which Writes refuse: a dry run of the small maker, so that the marked
    // functions take only the measured calls.
    std::vector<bool> refuses;
    {
      auto dry = newMaker();
      for (const Bytes& b : in) {
        auto ok = dry->Write(b, false);
        if (!ok) std::abort();
        refuses.push_back(!*ok);
        if (!*ok) {
          dry->Reset();
          if (!*dry->Write(b, false)) dry->Reset();
        }
      }
    }
    constexpr auto seq = std::make_integer_sequence<int, 8>{};
    for (size_t i = 0; i < in.size(); ++i) {
      const Bytes& b = in[i];
      const bool counted = refuses[i] && small->Len() > 0;
      auto t0 = Clock::now();
      const bool ok = counted ? markedWrite(0, k, *small, b, seq) : *small->Write(b, false);
      const double ts = since(t0);
      t0 = Clock::now();
      const bool okBig = counted ? markedWrite(1, k, **big, b, seq) : *(*big)->Write(b, false);
      const double tb = since(t0);
      if (ok) continue;
      if (counted && okBig) {
        auto first = newMaker();
        t0 = Clock::now();
        (void)markedWrite(2, k, *first, b, seq);
        const double tf = since(t0);
        state.counters["refused_" + std::to_string(k) + "_ms"] = ts * 1e3;
        state.counters["accepted_" + std::to_string(k) + "_ms"] = tb * 1e3;
        state.counters["fresh_" + std::to_string(k) + "_ms"] = tf * 1e3;
        ++k;
      }
      startBoth(*small, **big, b);
    }
  }
}
BENCHMARK(BM_RefusalCost)->Arg(kMainnet)->Arg(kDealt2)->Arg(kRepeatedTx)->Iterations(1)->Unit(benchmark::kMillisecond);
