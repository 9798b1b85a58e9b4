// SPDX-License-Identifier: Apache-2.0
// dict_measure: content per blob and per-block size with each kind of
// dictionary, on splits of real blocks and on a synthetic L2-like chain.
//
// Every split trains on older blocks and evaluates on newer ones:
//   mainnet-A/B/C  the bundled mainnet fixtures cut at three block numbers;
//   l2             a generated chain of small blocks (1 to 4 transactions
//                  from 48 accounts to 6 contracts with token-style calls),
//                  the first 3000 blocks for training, the next 1500 measured.
// Dictionaries per split: none; samples/dict.bin; the newest 64 KiB of the
// training payloads; dictionary::Train at 64 KiB and 256 KiB; and zstd's
// COVER content (ZDICT_trainFromBuffer_cover, k=200, d=8, the content part
// of its dictionary, without zstd's header) used as our dictionary; and all
// the training data (as Train returns it when it fits the largest size), the
// most any selection from it can reach.
//
// Figures (blob::v1::EvaluateDictionary): content per blob, the payload bytes
// a blob filled to the limit carries, and "alone", the LZSS bytes of every
// block compressed on its own, summed, and "mean per block", the mean over
// blocks of each block's alone size over its size with no dictionary (every
// block counts the same). Mainnet blobs are 131072 bytes; the l2 split uses
// 16384-byte blobs, since a blob of many small blocks recompresses its whole
// content at every block and a full-size blob would take minutes per
// dictionary. Each figure is printed with its ratio to the
// same figure without a dictionary, measured in the same run.
//
// Run: build-rel/bench/dict_measure [--quick] [--only "trained 64 KiB,..."]
// (from any directory)
#define ZDICT_STATIC_LINKING_ONLY
#include <secp256k1.h>
#include <secp256k1_recovery.h>
#include <zdict.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "blob/v1/evaluate.hpp"
#include "common/file.hpp"
#include "common/keccak.hpp"
#include "dict_inputs.hpp"
#include "dictionary/train.hpp"
#include "ethereum/codec.hpp"
#include "ethereum/signature.hpp"
#include "ethereum/tx_encoding.hpp"
#include "lzss/priming.hpp"

namespace {

using common::Bytes;
using common::ByteView;

constexpr int64_t kMainnetLimit = 131072;
constexpr int64_t kL2Limit = 16384;
constexpr size_t k64K = 65536;
constexpr size_t k256K = 262144;
constexpr size_t kZstdChunk = 4096;  // zstd's trainer wants many samples

[[noreturn]] void die(const std::string& what) {
  fmt::print(stderr, "dict_measure: {}\n", what);
  std::exit(1);
}

struct Split {
  std::string name;
  int64_t limit;
  std::vector<Bytes> trainRlp, evalRlp;
};

// ---- synthetic L2 chain ----------------------------------------------------

class Signer {
 public:
  Signer() : ctx_(secp256k1_context_create(SECP256K1_CONTEXT_NONE)) {}
  ~Signer() { secp256k1_context_destroy(ctx_); }
  Signer(const Signer&) = delete;
  Signer& operator=(const Signer&) = delete;

  ethereum::Transaction sign(ethereum::DynamicFeeTx t, const common::Hash32& secret) const {
    auto payload = ethereum::EncodeTxForSigning(ethereum::Transaction(t));
    if (!payload) die(payload.error().text());
    const auto h = common::keccak256(*payload);
    secp256k1_ecdsa_recoverable_signature sig;
    if (!secp256k1_ecdsa_sign_recoverable(ctx_, &sig, h.data(), secret.data(), nullptr, nullptr)) die("sign");
    uint8_t compact[64];
    int recid = 0;
    secp256k1_ecdsa_recoverable_signature_serialize_compact(ctx_, compact, &recid, &sig);
    t.V = ethereum::BigInt::fromU64(static_cast<uint64_t>(recid));
    t.R = ethereum::BigInt::fromBytes(ByteView(compact, 32));
    t.S = ethereum::BigInt::fromBytes(ByteView(compact + 32, 32));
    return ethereum::Transaction(std::move(t));
  }

 private:
  secp256k1_context* ctx_;
};

void putWord(Bytes& data, ByteView v) {
  data.insert(data.end(), 32 - v.size(), 0);
  data.insert(data.end(), v.begin(), v.end());
}

void putNumber(Bytes& data, uint64_t v) {
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
  putWord(data, ByteView(b, 8));
}

std::vector<Bytes> l2Chain(size_t nbBlocks) {
  constexpr size_t kAccounts = 48, kContracts = 6;
  constexpr uint64_t kChainId = 424242;
  const uint8_t selectors[4][4] = {
      {0xa9, 0x05, 0x9c, 0xbb}, {0x09, 0x5e, 0xa7, 0xb3}, {0x38, 0xed, 0x17, 0x39}, {0xd0, 0xe3, 0x0d, 0xb0}};
  std::mt19937_64 rng(2024);
  Signer signer;
  std::vector<common::Hash32> secrets;
  std::vector<ethereum::EthAddress> accounts, contracts;
  for (size_t i = 0; i < kAccounts; ++i) {
    secrets.push_back(common::keccak256(common::asBytes(fmt::format("l2 account {}", i))));
    const auto h = common::keccak256(common::asBytes(fmt::format("l2 address {}", i)));
    ethereum::EthAddress a;
    std::copy(h.begin(), h.begin() + 20, a.begin());
    accounts.push_back(a);
  }
  for (size_t i = 0; i < kContracts; ++i) {
    const auto h = common::keccak256(common::asBytes(fmt::format("l2 contract {}", i)));
    ethereum::EthAddress a;
    std::copy(h.begin(), h.begin() + 20, a.begin());
    contracts.push_back(a);
  }
  std::vector<uint64_t> nonces(kAccounts, 0);
  std::vector<Bytes> out;
  for (size_t b = 0; b < nbBlocks; ++b) {
    ethereum::Block block;
    block.Head.Number = ethereum::BigInt::fromU64(1000000 + b);
    block.Head.Time = 1700000000 + 2 * b;
    block.Head.GasLimit = 30000000;
    const size_t nbTxs = 1 + rng() % 4;
    for (size_t k = 0; k < nbTxs; ++k) {
      const size_t from = rng() % kAccounts;
      const size_t to = rng() % kContracts;
      const size_t call = (to + rng() % 2) % 4;
      ethereum::DynamicFeeTx t;
      t.ChainID = ethereum::BigInt::fromU64(kChainId);
      t.Nonce = nonces[from]++;
      t.GasTipCap = ethereum::BigInt::fromU64(1000000 + rng() % 4 * 500000);
      t.GasFeeCap = ethereum::BigInt::fromU64(100000000 + rng() % 64 * 1000000);
      t.Gas = 60000 + rng() % 200000;
      t.To = contracts[to];
      t.Data.assign(selectors[call], selectors[call] + 4);
      putWord(t.Data, accounts[rng() % kAccounts]);
      putNumber(t.Data, (rng() % 100000) * 1000000000000ull);
      if (call == 2) {  // a swap: amount out, path of two tokens, deadline
        putNumber(t.Data, rng() % 1000000000000ull);
        putWord(t.Data, contracts[rng() % kContracts]);
        putWord(t.Data, contracts[rng() % kContracts]);
        putNumber(t.Data, block.Head.Time + 600);
      }
      block.Transactions.push_back(signer.sign(std::move(t), secrets[from]));
    }
    out.push_back(ethereum::EncodeBlockRlp(block));
  }
  return out;
}

// ---- splits ------------------------------------------------------------------

Bytes mainnet(const std::string& n) {
  auto raw = common::readFile(std::string(BLOB_FIXTURES_DIR) + "/mainnet/" + n + ".rlp");
  if (!raw) die(raw.error().text());
  // Blob transactions dropped, header (and hash) unchanged.
  auto b = ethereum::DecodeBlockRlp(*raw);
  if (!b) die(b.error().text());
  std::erase_if(b->Transactions, [](const ethereum::Transaction& t) { return t.Type() == ethereum::kBlobTxType; });
  return ethereum::EncodeBlockRlp(*b);
}

std::vector<Split> splits(bool quick) {
  const std::vector<std::string> order = {"14764013", "15537393", "15537394", "15547621", "17034869",
                                          "17034870", "17062257", "19426586", "19426587", "22162263",
                                          "22431083", "22431084", "22869878"};
  std::vector<Bytes> all;
  for (const auto& n : order) all.push_back(mainnet(n));
  auto cut = [&](std::string name, size_t at) {
    Split s{std::move(name), kMainnetLimit, {}, {}};
    s.trainRlp.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(at));
    s.evalRlp.assign(all.begin() + static_cast<std::ptrdiff_t>(at), all.end());
    return s;
  };
  std::vector<Split> out = {cut("mainnet-A (6/7 blocks)", 6), cut("mainnet-B (7/6 blocks)", 7),
                            cut("mainnet-C (9/4 blocks)", 9)};
  const size_t train = quick ? 600 : 3000, eval = quick ? 300 : 1500;
  auto chain = l2Chain(train + eval);
  Split l2{"l2 (synthetic)", kL2Limit, {}, {}};
  l2.trainRlp.assign(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(train));
  l2.evalRlp.assign(chain.begin() + static_cast<std::ptrdiff_t>(train), chain.end());
  out.push_back(std::move(l2));
  return out;
}

// ---- dictionaries --------------------------------------------------------------

Bytes newest(const std::vector<Bytes>& payloads, size_t size) {
  Bytes all;
  for (const auto& p : payloads) all.insert(all.end(), p.begin(), p.end());
  if (all.size() > size) all.erase(all.begin(), all.end() - static_cast<std::ptrdiff_t>(size));
  return lzss::AugmentDict(all);
}

Bytes trained(const std::vector<Bytes>& payloads, size_t size) {
  auto d = dictionary::Train(benchdict::views(payloads), size);
  if (!d) die(d.error().text());
  return std::move(d).value();
}

// zstd's COVER selection at k=200, d=8: the content part of its dictionary.
Bytes zstdCover(const std::vector<Bytes>& payloads, size_t size) {
  Bytes flat;
  std::vector<size_t> sizes;
  for (const auto& p : payloads) {
    for (size_t off = 0; off < p.size(); off += kZstdChunk) {
      const size_t n = std::min(kZstdChunk, p.size() - off);
      flat.insert(flat.end(), p.begin() + static_cast<std::ptrdiff_t>(off),
                  p.begin() + static_cast<std::ptrdiff_t>(off + n));
      sizes.push_back(n);
    }
  }
  ZDICT_cover_params_t params{};
  params.k = 200;
  params.d = 8;
  Bytes dict(size + 4096);
  const size_t n = ZDICT_trainFromBuffer_cover(dict.data(), dict.size(), flat.data(), sizes.data(),
                                               static_cast<unsigned>(sizes.size()), params);
  if (ZDICT_isError(n)) die(std::string("zstd cover: ") + ZDICT_getErrorName(n));
  const size_t header = ZDICT_getDictHeaderSize(dict.data(), n);
  if (ZDICT_isError(header)) die("zstd header");
  Bytes content(dict.begin() + static_cast<std::ptrdiff_t>(header), dict.begin() + static_cast<std::ptrdiff_t>(n));
  if (content.size() > size) content.erase(content.begin(), content.end() - static_cast<std::ptrdiff_t>(size));
  return lzss::AugmentDict(content);
}

// Mean over blocks of (size alone with the dictionary) / (size alone with
// none): every block counts the same, however large.
double meanRatio(const std::vector<int64_t>& sizes, const std::vector<int64_t>& none) {
  if (sizes.size() != none.size() || sizes.empty()) return 0;
  double sum = 0;
  for (size_t i = 0; i < sizes.size(); ++i) sum += static_cast<double>(sizes[i]) / static_cast<double>(none[i]);
  return sum / static_cast<double>(sizes.size());
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  std::string only;  // names of the dictionaries to measure besides none, comma-separated; empty: all
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--quick") {
      quick = true;
    } else if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else {
      die("usage: dict_measure [--quick] [--only NAME,...]");
    }
  }
  auto defaultDict = common::readFile(std::string(BLOB_FIXTURES_DIR) + "/../../samples/dict.bin");
  if (!defaultDict) die(defaultDict.error().text());

  fmt::print("| split | dictionary | bytes | blobs | content/blob | vs none | alone | vs none | mean per block |\n");
  fmt::print("|---|---|---:|---:|---:|---:|---:|---:|---:|\n");
  for (auto& s : splits(quick)) {
    std::vector<Bytes> payloads;
    for (const auto& r : s.trainRlp) payloads.push_back(benchdict::payloadOf(r));
    const std::vector<std::pair<std::string, Bytes>> dicts = {
        {"none", {}},
        {"samples/dict.bin", *defaultDict},
        {"newest 64 KiB", newest(payloads, k64K)},
        {"trained 64 KiB", trained(payloads, k64K)},
        {"trained 256 KiB", trained(payloads, k256K)},
        {"all training data", trained(payloads, dictionary::kMaxReachableDictSize)},
        {"zstd COVER 64 KiB", zstdCover(payloads, k64K)},
    };
    const std::vector<ByteView> eval(s.evalRlp.begin(), s.evalRlp.end());
    double noneContent = 0;
    int64_t noneAlone = 0;
    std::vector<int64_t> noneSizes;
    for (const auto& [name, bytes] : dicts) {
      if (!only.empty() && name != "none" && only.find(name) == std::string::npos) continue;
      auto ev = blob::v1::EvaluateDictionary(bytes, eval, s.limit);
      if (!ev) die(s.name + " / " + name + ": " + ev.error().text());
      const double content = blob::v1::ContentPerBlob(*ev, s.limit);
      if (name == "none") {
        noneContent = content;
        noneAlone = ev->aloneBytes;
        noneSizes = ev->aloneSizes;
      }
      const double mean = meanRatio(ev->aloneSizes, noneSizes);
      fmt::print("| {} | {} | {} | {} | {:.0f} | {:.4f} | {} | {:.4f} | {:.4f} |\n", s.name, name, ev->dictBytes,
                 ev->blobs, content, content / noneContent, ev->aloneBytes,
                 static_cast<double>(ev->aloneBytes) / static_cast<double>(noneAlone), mean);
      std::fflush(stdout);
    }
  }
  return 0;
}
