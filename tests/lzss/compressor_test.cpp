// SPDX-License-Identifier: Apache-2.0
#include "lzss/compressor.hpp"
#include "make_compressor.hpp"

#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/hex.hpp"
#include "common/keccak.hpp"
#include "lzss/stream.hpp"
#include "support/fixtures.hpp"

namespace {

using common::Bytes;
using common::ByteView;

// One decoded symbol of a compressed body.
struct Sym {
  int kind;   // 0 literal, 0xFE short, 0xFF dynamic
  int value;  // literal byte, or length
  int distance;
  // Lets whole symbol sequences be compared with one EXPECT_EQ.
  friend bool operator==(const Sym&, const Sym&) = default;
};

// gtest uses this to print symbols when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Sym& s) {
  return os << "{" << s.kind << " " << s.value << " " << s.distance << "}";
}

// Reads the stream with its own small parser, so tests can check which symbols were chosen.
// Decompressing shows just that the result is right, not how it was encoded.
std::vector<Sym> symbols(ByteView stream) {
  // Skips the 3-byte header.
  common::BitReader r(stream.subspan(3));
  std::vector<Sym> out;
  // The shortest symbol has 8 bits and the padding at most 7, so fewer than 8 bits left means the
  // end.
  while (r.bitsLeft() >= 8) {
    const int s = static_cast<int>(r.readBits(8));
    // 0xFE and 0xFF announce references, so values below them are literals.
    if (s < 0xFE) {
      out.push_back({0, s, 0});
      continue;
    }
    // Length and distance are stored minus one. Eight bits cover lengths 1 to 256, 14 bits
    // distances up to 16384, and 21 bits up to 2097152.
    const int len = static_cast<int>(r.readBits(8)) + 1;
    const int dist = static_cast<int>(r.readBits(s == 0xFE ? 14 : 21)) + 1;
    out.push_back({s, len, dist});
  }
  return out;
}

using lzsstest::make;

// The caller must pass the dictionary that c was made with. A failure is recorded and returned as
// empty bytes.
Bytes decode(const lzss::Compressor& c, ByteView dict) {
  auto r = lzss::Decompress(c.Bytes(), dict);
  EXPECT_TRUE(r.ok()) << r.error().text();
  return r.ok() ? *r : Bytes{};
}

Bytes str(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The bundled dictionary stand-in: the start of a few mainnet blocks.
const Bytes& blockDict() {
  // Built on first use and then shared, so all tests that take it get the same dictionary.
  static const Bytes d = [] {
    Bytes out;
    for (const char* f : {"mainnet/14764013.rlp", "mainnet/15537394.rlp"}) {
      const Bytes b = testsupport::readFixture(f);
      out.insert(out.end(), b.begin(), b.end());
    }
    // Fixes the size at 16384 bytes, which is as far back as a 14-bit distance reaches.
    out.resize(16384);
    return out;
  }();
  return d;
}

const Bytes& mainnetConcat() { return testsupport::mainnetRlpConcat(); }

// Five kinds of input: noise with little to match, long runs of high bytes, repetitive text, bytes
// near the reserved values, and real blocks. The seed is fixed, so a failure can be repeated.
std::vector<std::pair<std::string, Bytes>> roundTripInputs() {
  std::mt19937 rng(5);
  Bytes random(20000);
  for (auto& b : random) b = static_cast<uint8_t>(rng());
  Bytes runs;
  // Runs of 1 to 700 copies of a byte from FC to FF. The longer ones exceed the 256 that one
  // reference can cover.
  for (int r = 0; r < 40; ++r)
    runs.insert(runs.end(), static_cast<size_t>(1 + rng() % 700), static_cast<uint8_t>(rng() % 4 + 0xFC));
  std::string text;
  for (int k = 0; k < 300; ++k) text += "the quick brown fox " + std::to_string(k % 17) + " jumps over the lazy dog; ";
  Bytes reserved(5000);
  // Gives FD, FE or FF. FE and FF cannot be written as literals, so most of this input has to be
  // references.
  for (auto& b : reserved) b = static_cast<uint8_t>(0xFE + rng() % 2 - (rng() % 5 == 0 ? 1 : 0));
  Bytes blocks(mainnetConcat().begin(), mainnetConcat().begin() + 400000);
  return {{"random", random}, {"runs", runs}, {"text", str(text)}, {"reserved bytes", reserved}, {"blocks", blocks}};
}

TEST(LzssCompressor, FreshStateAndEmptyWrite) {
  auto c = make(blockDict());
  // The third header byte tells a compressed stream (0) from a bypassed one (1).
  EXPECT_EQ(Bytes(c->Bytes().begin(), c->Bytes().end()), (Bytes{0x00, 0x01, 0x00}));
  EXPECT_EQ(c->Len(), 3);
  EXPECT_EQ(c->Written(), 0);
  ASSERT_EQ(*c->Write({}), 0);
  EXPECT_EQ(c->Len(), 3);
  ASSERT_EQ(*c->Write(str("abc")), 3);
  // A copy of the stream, to show that the empty write after real input adds nothing, not even
  // padding.
  const Bytes before(c->Bytes().begin(), c->Bytes().end());
  ASSERT_EQ(*c->Write({}), 0);
  EXPECT_EQ(Bytes(c->Bytes().begin(), c->Bytes().end()), before);
}

TEST(LzssCompressor, RunOfZeros) {
  auto c = make(blockDict());
  ASSERT_EQ(*c->Write(Bytes(300, 0x00)), 300);
  // One literal of 8 bits and two short references of 30 make 68 bits, which take 9 bytes; the
  // header adds 3.
  EXPECT_EQ(c->Len(), 12);
  // 1 + 255 + 44 = 300. At distance 1 a reference copies bytes that it has itself just produced,
  // so one literal is enough for the whole run.
  EXPECT_EQ(symbols(c->Bytes()), (std::vector<Sym>{{0, 0, 0}, {0xFE, 255, 1}, {0xFE, 44, 1}}));
  EXPECT_EQ(c->Bytes()[11] & 0x0F, 0);  // 4 padding bits
  EXPECT_EQ(decode(*c, blockDict()), Bytes(300, 0x00));
}

TEST(LzssCompressor, ReservedBytesAreReferences) {
  // FE 41 FE 42 FF ...: 0xFF is found second and keeps offset 4; 0xFE keeps
  // its last offset before that, 2.
  const Bytes dict = {0xFE, 0x41, 0xFE, 0x42, 0xFF, 0x43, 0xFE, 0xFF};
  // The first input byte directly follows the dictionary, so a byte at dictionary offset k is L -
  // k back.
  const int L = static_cast<int>(dict.size());
  auto c = make(dict);
  ASSERT_TRUE(c->Write(Bytes(200, 0xFF)).ok());
  // The first 0xFF comes from the dictionary at distance 8 - 4 = 4. The other 199 repeat it at
  // distance 1.
  EXPECT_EQ(symbols(c->Bytes()), (std::vector<Sym>{{0xFF, 1, L - 4}, {0xFE, 199, 1}}));
  // Reset drops the stream but keeps the dictionary, as the next references still reach into it.
  c->Reset();
  ASSERT_TRUE(c->Write(Bytes(200, 0xFE)).ok());
  EXPECT_EQ(symbols(c->Bytes()), (std::vector<Sym>{{0xFF, 1, L - 2}, {0xFE, 199, 1}}));

  c->Reset();
  // Both reserved bytes stand between ordinary ones, so the parse has to switch from literals to
  // references and back.
  const Bytes text = {'a', 'b', 0xFE, 'c', 'd', 0xFF, 'e'};
  ASSERT_TRUE(c->Write(text).ok());
  for (const Sym& s : symbols(c->Bytes())) {
    if (s.kind == 0) {
      EXPECT_LT(s.value, 0xFE);
    }
  }
  EXPECT_EQ(decode(*c, dict), text);
}

TEST(LzssCompressor, RoundTrips) {
  for (const auto& [name, input] : roundTripInputs()) {
    // One write.
    auto c = make(blockDict());
    ASSERT_TRUE(c->Write(input).ok()) << name;
    EXPECT_EQ(decode(*c, blockDict()), input) << name << ", one write";
    EXPECT_EQ(c->Written(), static_cast<int>(input.size()));

    // Many writes of varying size, every intermediate stream complete, with
    // a reverted extra write after every third piece.
    c->Reset();
    std::mt19937 rng(static_cast<unsigned>(input.size()));
    size_t off = 0;
    for (int piece = 0; off < input.size(); ++piece) {
      const size_t len = std::min(input.size() - off, static_cast<size_t>(1 + rng() % 30000));
      ASSERT_TRUE(c->Write(ByteView(input).subspan(off, len)).ok());
      off += len;
      if (piece % 3 == 0) {
        // The extra write takes bytes from the start of the input, which do not belong at this
        // place. Anything of it that survived the revert would spoil this decode or a later one.
        ASSERT_TRUE(c->Write(ByteView(input).subspan(0, std::min<size_t>(input.size(), 777))).ok());
        ASSERT_FALSE(c->Revert());
      }
      // Just the first off bytes are expected, since the reverted write must not count.
      ASSERT_EQ(decode(*c, blockDict()), Bytes(input.begin(), input.begin() + static_cast<long>(off)))
          << name << ", piece " << piece;
    }
  }
}

TEST(LzssCompressor, MainnetBlocksBlockByBlock) {
  auto c = make(blockDict());
  Bytes all;
  for (const auto& f : testsupport::mainnetBlockFiles()) {
    const Bytes b = testsupport::readFixture(f);
    ASSERT_TRUE(c->Write(b).ok()) << f;
    all.insert(all.end(), b.begin(), b.end());
  }
  EXPECT_EQ(decode(*c, blockDict()), all);
  // Requires the stream to stay below 60 percent of the input.
  EXPECT_LT(c->Len(), static_cast<int>(all.size()) * 6 / 10);  // about as good as deflate
}

TEST(LzssCompressor, RevertRules) {
  auto c = make(blockDict());
  const Bytes a = str("first piece of text, first piece of text");
  const Bytes b = str("second piece, quite different 0123456789");
  ASSERT_TRUE(c->Write(a).ok());
  ASSERT_TRUE(c->Write(b).ok());
  ASSERT_FALSE(c->Revert());
  EXPECT_EQ(c->Written(), static_cast<int>(a.size()));
  EXPECT_EQ(decode(*c, blockDict()), a);
  // One step of history is kept. The refused call leaves the stream as it was, which the next line
  // checks.
  EXPECT_EQ(c->Revert().text(), "cannot revert twice in a row");
  EXPECT_EQ(decode(*c, blockDict()), a);

  // A new write makes a revert possible again, and the same piece can be written and reverted
  // repeatedly without leaving anything behind.
  ASSERT_TRUE(c->Write(b).ok());
  EXPECT_FALSE(c->Revert());
  ASSERT_TRUE(c->Write(b).ok());
  EXPECT_FALSE(c->Revert());
  ASSERT_TRUE(c->Write(b).ok());
  Bytes ab = a;
  ab.insert(ab.end(), b.begin(), b.end());
  EXPECT_EQ(decode(*c, blockDict()), ab);
}

TEST(LzssCompressor, RefusedWriteThenRevert) {
  auto c = make(blockDict());
  ASSERT_TRUE(c->Write(str("abc")).ok());
  const Bytes before(c->Bytes().begin(), c->Bytes().end());
  // One byte over the limit. The size is refused as a whole, and nothing of it is written.
  const auto r = c->Write(Bytes(static_cast<size_t>(lzss::kMaxInputSize) + 1, 0x61));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "input size must be <= 4194304");
  EXPECT_EQ(Bytes(c->Bytes().begin(), c->Bytes().end()), before);
  // The refused write counts as the one being reverted, so "abc" must survive.
  EXPECT_FALSE(c->Revert());
  EXPECT_EQ(Bytes(c->Bytes().begin(), c->Bytes().end()), before);
  EXPECT_EQ(c->Written(), 3);
}

TEST(LzssCompressor, Bypassing) {
  std::mt19937 rng(9);
  Bytes noise(3000);
  for (auto& b : noise) b = static_cast<uint8_t>(rng() % 256);
  auto c = make(blockDict());
  ASSERT_TRUE(c->Write(noise).ok());
  // 3003 is the raw size plus header. Noise rarely matches, and each reserved byte costs a whole
  // reference, so the compressed stream comes out longer.
  ASSERT_GT(c->Len(), 3003);
  ASSERT_TRUE(c->ConsiderBypassing());
  Bytes want = {0x00, 0x01, 0x01};
  want.insert(want.end(), noise.begin(), noise.end());
  EXPECT_EQ(Bytes(c->Bytes().begin(), c->Bytes().end()), want);
  // Already bypassed, so there is nothing left to switch.
  EXPECT_FALSE(c->ConsiderBypassing());
  // The size is over the estimate's limit, yet the answer is simply n + 3, because in bypass mode
  // the input is counted and not compressed.
  EXPECT_EQ(*c->CompressedSize256k(Bytes(500000, 0)), 500003);  // not even looked at

  // Raw appends; the revert rebuilds, and a second revert removes all input.
  ASSERT_TRUE(c->Write(str("tail")).ok());
  want.insert(want.end(), {'t', 'a', 'i', 'l'});
  EXPECT_EQ(Bytes(c->Bytes().begin(), c->Bytes().end()), want);
  // The bypass stays in force after this revert, as the third header byte shows two lines below.
  ASSERT_FALSE(c->Revert());
  EXPECT_EQ(decode(*c, blockDict()), noise);
  EXPECT_EQ(c->Bytes()[2], 0x01);
  // Where a compressed stream refuses a second revert in a row, this one succeeds. It empties the
  // input and returns the header to compressed mode.
  ASSERT_FALSE(c->Revert());
  EXPECT_EQ(c->Written(), 0);
  EXPECT_EQ(c->Bytes()[2], 0x00);

  // A stream of exactly n + 3 bytes stays compressed: 8 literals that cannot
  // reference each other or the dictionary.
  auto d = make(Bytes{});
  const Bytes eight = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(d->Write(eight).ok());
  // Eight literals of 8 bits plus the header make 11, the same as the raw form. Bypassing needs a
  // real gain, so a tie changes nothing.
  ASSERT_EQ(d->Len(), 11);
  EXPECT_FALSE(d->ConsiderBypassing());
  EXPECT_EQ(d->Bytes()[2], 0x00);
}

TEST(LzssCompressor, CompressedSizeEstimate) {
  auto c = make(blockDict());
  // Just the header.
  EXPECT_EQ(*c->CompressedSize256k({}), 3);
  const auto tooLong = c->CompressedSize256k(Bytes(262145, 1));
  ASSERT_FALSE(tooLong.ok());
  EXPECT_EQ(tooLong.error().text(), "input size must be <= 262144");
  // The limit itself, 262144 bytes, is still accepted.
  ASSERT_TRUE(c->CompressedSize256k(Bytes(262144, 1)).ok());

  // The estimate is the length of a fresh stream of the piece alone, and
  // leaves the compressor's own stream alone.
  const Bytes block = testsupport::readFixture("mainnet/17034869.rlp");
  // Earlier input puts something into the compressor that an estimate could wrongly refer to. The
  // comparison with a fresh instance would then fail.
  ASSERT_TRUE(c->Write(str("unrelated earlier input")).ok());
  const Bytes before(c->Bytes().begin(), c->Bytes().end());
  const int est = *c->CompressedSize256k(block);
  EXPECT_EQ(Bytes(c->Bytes().begin(), c->Bytes().end()), before);
  auto fresh = make(blockDict());
  ASSERT_TRUE(fresh->Write(block).ok());
  EXPECT_EQ(est, fresh->Len());
}

// An estimate may run on one thread while another writes to the same compressor, and must not see
// the growing input.
TEST(LzssCompressor, EstimatesBesideWrites) {
  auto c = make(blockDict());
  const Bytes piece = testsupport::readFixture("mainnet/22431084.rlp");
  // Computed before the thread starts, as the undisturbed value.
  const int want = *c->CompressedSize256k(piece);
  std::thread t([&] {
    for (int k = 0; k < 8; ++k) EXPECT_EQ(*c->CompressedSize256k(piece), want);
  });
  for (const auto& f : testsupport::mainnetBlockFiles()) ASSERT_TRUE(c->Write(testsupport::readFixture(f)).ok());
  // The thread refers to c and piece, so it has to finish before they go out of scope.
  t.join();
}

// Two instances given the same dictionary and calls must agree on every byte, so the output may
// not depend on addresses or leftover memory.
TEST(LzssCompressor, IdenticalStreams) {
  auto a = make(blockDict());
  auto b = make(blockDict());
  for (const auto& f : {"mainnet/19426587.rlp", "mainnet/22431084.rlp", "mainnet/15537393.rlp"}) {
    const Bytes blk = testsupport::readFixture(f);
    ASSERT_TRUE(a->Write(blk).ok());
    ASSERT_TRUE(b->Write(blk).ok());
  }
  ASSERT_FALSE(a->Revert());
  ASSERT_FALSE(b->Revert());
  EXPECT_EQ(Bytes(a->Bytes().begin(), a->Bytes().end()), Bytes(b->Bytes().begin(), b->Bytes().end()));
}

TEST(LzssCompressor, DictionaryLimit) {
  // The content lacks both 0xFE and 0xFF, so each is added: 4194303 + 2 = 4194305, one over the
  // limit.
  const auto r = lzss::NewCompressor(Bytes(static_cast<size_t>(lzss::kMaxDictSize) - 1, 0x20));
  ASSERT_FALSE(r.ok());  // augmented by two bytes past the limit
  EXPECT_EQ(r.error().text(), "dict size must be <= 4194304");
}

// Dictionary plus input beyond 2097152 bytes: distances must still fit in 21
// bits. The dictionary holds 0xFE 0xFF at its start (out of reach after a
// few input bytes) and again at its end.
TEST(LzssCompressor, LongDictionaryDistances) {
  Bytes dict = {0xFE, 0xFF};
  // The size is 2097252, so 0xFE at offset 0 lies 2097255 bytes before input position 3, more than
  // 21 bits can express.
  dict.resize(2097152 + 100, 'z');
  auto far = make(dict);
  const Bytes text = {'a', 'b', 'c', 0xFE, 'd'};
  const auto r = far->Write(text);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(),
            "cannot encode byte 0xfe at input position 3: no earlier occurrence within 2097152 bytes of dictionary "
            "and input");
  // The three bytes before the bad one must be undone too. The compressor stays usable, as the
  // write of "abc" shows.
  EXPECT_EQ(far->Written(), 0);
  EXPECT_EQ(far->Len(), 3);
  EXPECT_FALSE(far->Revert());
  ASSERT_TRUE(far->Write(str("abc")).ok());
  EXPECT_EQ(decode(*far, dict), str("abc"));

  // The copy at the end brings 0xFE within reach: it is at offset 2097252 and input position 3 is
  // at 2097257, a distance of 5.
  dict.push_back(0xFE);
  dict.push_back(0xFF);
  auto near = make(dict);
  Bytes input = text;
  input.insert(input.end(), 300, 0xFF);
  // The dictionary's last 40 bytes offer a long match, with reserved bytes at its end.
  input.insert(input.end(), dict.end() - 40, dict.end());
  ASSERT_TRUE(near->Write(input).ok());
  for (const Sym& s : symbols(near->Bytes())) EXPECT_LE(s.distance, 2097152);
  EXPECT_EQ(decode(*near, dict), input);
}

// The exact parse is part of the format's contract (same dictionary, same
// calls, same bytes). These digests of every intermediate stream, and the
// estimates, were taken from the straightforward search (one binary search
// per probed length, slot-by-slot walks); the accelerated search must
// reproduce them bit for bit.
TEST(LzssCompressor, StreamsPinned) {
  struct Case {
    Bytes dict;
    std::string digest;
    int len;
    std::vector<int> estimates;
  };
  const std::vector<Case> cases = {
      {blockDict(),
       "1288c4ff407527204ec3e078996b93650b8de690d0568129aa697c71912c8852",
       617580,
       {151, 782, 7123, 47389, 17301, 64697, 50754, 11897, 50997, 23280, 18668, 56225}},
      {{},
       "8466d711db9c03be3d720b84d1e9b5f44df7ec51e01cac2e082a1639c207172b",
       628306,
       {5084, 830, 13006, 47842, 17484, 65511, 51055, 12075, 51255, 23468, 18827, 56711}},
  };
  for (const auto& c : cases) {
    auto comp = make(c.dict);
    // Collects the stream after each block, so the digest also covers the intermediate padding and
    // not just the final state.
    Bytes trail;
    std::vector<int> estimates;
    for (const auto& f : testsupport::mainnetBlockFiles()) {
      const Bytes b = testsupport::readFixture(f);
      ASSERT_TRUE(comp->Write(b).ok());
      trail.insert(trail.end(), comp->Bytes().begin(), comp->Bytes().end());
      // Larger blocks would be refused by the estimate, so they are left out, and the expected
      // list has entries just for those that fit.
      if (b.size() <= static_cast<size_t>(lzss::kMaxEstimateSize)) estimates.push_back(*comp->CompressedSize256k(b));
    }
    // Any change in how matches are chosen alters this digest, even if the stream still decodes to
    // the right input.
    EXPECT_EQ(common::toHex(common::keccak256(trail)), c.digest);
    EXPECT_EQ(comp->Len(), c.len);
    EXPECT_EQ(estimates, c.estimates);
  }
}

}  // namespace
