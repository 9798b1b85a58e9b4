// SPDX-License-Identifier: Apache-2.0
// Write parsing by ranges on several threads against the one-thread parse:
// every stream, result, error and later state (Revert, Recompress,
// RestorePrefix, which read the recorded parse steps) must be identical.
//
// Two executors: real threads (one per job, the way a pool runs them; this
// is the test the thread sanitizer job runs) and the jobs run one after the
// other in reverse order on the calling thread (any order must do).
#include "lzss/compressor.hpp"
#include "make_compressor.hpp"

#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixtures.hpp"

namespace {

using common::Bytes;
using common::ByteView;

using lzsstest::make;

lzss::ParallelFor onThreads(int n) {
  return {n, [](size_t count, const std::function<void(size_t)>& job) {
            std::vector<std::thread> ts;
            for (size_t i = 1; i < count; ++i) ts.emplace_back([&job, i] { job(i); });
            if (count > 0) job(0);
            for (auto& t : ts) t.join();
          }};
}

lzss::ParallelFor backwards(int n) {
  return {n, [](size_t count, const std::function<void(size_t)>& job) {
            for (size_t i = count; i-- > 0;) job(i);
          }};
}

const Bytes& dict() {
  static const Bytes d = [] {
    Bytes out = testsupport::readFixture("mainnet/14764013.rlp");
    out.resize(16384);
    return out;
  }();
  return d;
}

const Bytes& mainnet() { return testsupport::mainnetRlpConcat(); }

struct Case {
  std::string name;
  std::vector<Bytes> pieces;
  bool revertBetween = false;
};

std::vector<Case> cases() {
  std::mt19937 rng(11);
  const auto random = [&](size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
  };
  const auto slice = [](size_t from, size_t n) {
    return Bytes(mainnet().begin() + static_cast<long>(from), mainnet().begin() + static_cast<long>(from + n));
  };
  Bytes runs;
  while (runs.size() < 60000) runs.insert(runs.end(), 1 + rng() % 600, static_cast<uint8_t>(rng() % 3 + 0xFD));
  Bytes periodic;
  const Bytes period = random(997);
  while (periodic.size() < 40000) periodic.insert(periodic.end(), period.begin(), period.end());
  Bytes reserved(30000);
  for (auto& b : reserved) b = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : 0xFE + rng() % 2);
  Bytes repeated = slice(0, 20000);
  const Bytes again = repeated;
  repeated.insert(repeated.end(), again.begin(), again.end());
  repeated.insert(repeated.end(), 3000, 0);
  repeated.insert(repeated.end(), again.begin(), again.begin() + 9000);
  std::vector<Case> out = {
      {"mainnet whole", {slice(0, 400000)}},
      {"mainnet pieces", {slice(0, 90000), slice(90000, 50000), slice(140000, 5000), slice(145000, 120000)}},
      {"mainnet pieces reverted", {slice(0, 70000), slice(70000, 30000), slice(100000, 40000)}, true},
      {"random", {random(50000), random(6000)}},
      {"runs", {runs}},
      {"periodic", {periodic, periodic}},
      {"reserved bytes", {reserved}},
      {"repeated pieces", {repeated, again}},
  };
  for (const size_t n : {lzss::kParallelMinPiece - 1, lzss::kParallelMinPiece, lzss::kParallelMinPiece + 1}) {
    out.push_back({"around the threshold " + std::to_string(n), {slice(200000, n), slice(300000, n)}});
  }
  return out;
}

// Both compressors agree in results and every stream.
void expectSame(lzss::Compressor& plain, lzss::Compressor& par, const std::string& what) {
  ASSERT_EQ(par.Len(), plain.Len()) << what;
  ASSERT_TRUE(std::equal(par.Bytes().begin(), par.Bytes().end(), plain.Bytes().begin())) << what;
  ASSERT_EQ(par.Written(), plain.Written()) << what;
}

void differential(const Case& c, const lzss::ParallelFor& p) {
  auto plain = make(dict());
  auto par = make(dict());
  par->SetParallel(p);
  std::vector<size_t> ends;
  for (size_t k = 0; k < c.pieces.size(); ++k) {
    const std::string what = c.name + ", " + std::to_string(p.threads) + " threads, piece " + std::to_string(k);
    const auto a = plain->Write(c.pieces[k]);
    const auto b = par->Write(c.pieces[k]);
    ASSERT_EQ(a.ok(), b.ok()) << what;
    expectSame(*plain, *par, what);
    if (c.revertBetween && k + 1 < c.pieces.size()) {
      ASSERT_FALSE(plain->Revert());
      ASSERT_FALSE(par->Revert());
      expectSame(*plain, *par, what + " reverted");
      ASSERT_TRUE(plain->Write(c.pieces[k]).ok());
      ASSERT_TRUE(par->Write(c.pieces[k]).ok());
      expectSame(*plain, *par, what + " written again");
    }
  }
  // Recompress splices the recorded steps; RestorePrefix resumes from them.
  const Bytes all(plain->WrittenBytes().begin(), plain->WrittenBytes().end());
  const size_t prefix = all.size() - c.pieces.back().size();
  ASSERT_TRUE(plain->Recompress().ok());
  ASSERT_TRUE(par->Recompress().ok());
  expectSame(*plain, *par, c.name + " recompressed");
  ASSERT_TRUE(plain->RestorePrefix(ByteView(all).first(prefix)).ok());
  ASSERT_TRUE(par->RestorePrefix(ByteView(all).first(prefix)).ok());
  expectSame(*plain, *par, c.name + " prefix restored");
}

TEST(LzssParallel, SameStreamsOnThreads) {
  for (const Case& c : cases()) {
    for (const int n : {2, 3, 4}) differential(c, onThreads(n));
  }
}

TEST(LzssParallel, SameStreamsInAnyJobOrder) {
  for (const Case& c : cases()) differential(c, backwards(5));
}

// A reserved byte out of reach fails the parallel write exactly as the plain
// one, leaves the same state, and the compressor stays usable.
TEST(LzssParallel, FailedWriteAsPlain) {
  Bytes far = {0xFE, 0xFF};
  far.resize(2097152 + 100, 'z');
  auto plain = make(far);
  auto par = make(far);
  par->SetParallel(onThreads(4));
  Bytes input(6000);
  for (size_t k = 0; k < input.size(); ++k) input[k] = static_cast<uint8_t>('a' + k % 23);
  input[4500] = 0xFE;
  const auto a = plain->Write(input);
  const auto b = par->Write(input);
  ASSERT_FALSE(a.ok());
  ASSERT_FALSE(b.ok());
  EXPECT_EQ(b.error().text(), a.error().text());
  EXPECT_EQ(b.error().text(),
            "cannot encode byte 0xfe at input position 4500: no earlier occurrence within 2097152 bytes of "
            "dictionary and input");
  expectSame(*plain, *par, "failed");
  input[4500] = 'q';
  ASSERT_TRUE(plain->Write(input).ok());
  ASSERT_TRUE(par->Write(input).ok());
  expectSame(*plain, *par, "after the failure");
  par->Reset();
  plain->Reset();
  expectSame(*plain, *par, "reset");
}

}  // namespace
