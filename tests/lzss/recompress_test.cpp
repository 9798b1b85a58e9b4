// SPDX-License-Identifier: Apache-2.0
// Recompress and RestorePrefix (at once or put off) against what they stand
// for: Reset + one Write of all input, and Reset + Write of the earlier
// input. The streams, lengths and every later stream (further writes,
// reverts, bypassing) must be the same bytes, on block-like, periodic, run-heavy and random content, on
// pieces ending in dictionary bytes that the next piece goes on with (where
// a one-pass match runs across the write boundary into the dictionary), on
// long runs across the boundaries, and with the input index's rebuild rule
// forced either way. Content written raw after the raw form was entered:
// its recompressed length and stream against the plain ones.
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lzss/compressor.hpp"
#include "make_compressor.hpp"
#include "support/fixtures.hpp"

namespace {

using common::Bytes;
using common::ByteView;
using suffixarray::InputIndex;

using lzsstest::make;

const Bytes& dict() {
  static const Bytes d = testsupport::readFixture("dict/dict.bin");
  return d;
}

// Pieces of one kind of content.
std::vector<Bytes> pieces(int kind, std::mt19937& rng) {
  std::vector<Bytes> out;
  const Bytes blocks = testsupport::readFixture("mainnet/17034870.rlp");
  size_t at = 0, dictAt = 0;
  std::vector<Bytes> words(6);
  for (auto& w : words) {
    w.resize(12 + rng() % 36);
    for (auto& b : w) b = static_cast<uint8_t>(rng() % 16);
  }
  for (int k = 0; k < (kind >= 4 ? 40 : 7); ++k) {
    const size_t len = kind == 0 ? 200 + rng() % 3000 : 1 + rng() % 900;
    Bytes p(len);
    switch (kind) {
      case 0:  // block bytes, some pieces repeating earlier ones
        if (k > 2 && rng() % 2) {
          p = out[rng() % out.size()];
          p.back() ^= 1;
        } else {
          for (auto& b : p) b = blocks[at++ % blocks.size()];
        }
        break;
      case 1:  // periodic
        for (size_t i = 0; i < len; ++i) p[i] = static_cast<uint8_t>("abcdefg"[i % 7]);
        break;
      case 2:  // runs, reserved bytes among them
        for (size_t i = 0; i < len;) {
          const size_t run = 1 + rng() % 400;
          const auto b = static_cast<uint8_t>(0xFC + rng() % 4);
          for (size_t r = 0; r < run && i < len; ++r) p[i++] = b;
        }
        break;
      case 3:  // random: compression does not pay, bypassing does
        for (auto& b : p) b = static_cast<uint8_t>(rng());
        break;
      case 6: {  // long runs across the boundaries, a few other bytes between
        p.clear();
        const auto c = static_cast<uint8_t>(k / 3 % 2 == 0 ? 0x00 : 0xFF);
        p.assign(300 + rng() % 4000, c);
        for (size_t i = 0; i < 1 + rng() % 4; ++i) p.push_back(static_cast<uint8_t>(rng()));
        p.insert(p.end(), 300 + rng() % 4000, c);
        break;
      }
      case 5: {  // small records of a few repeated words, a byte or two changed
        p.clear();
        for (size_t w = 0; w < 8 + rng() % 6; ++w) {
          const Bytes& word = words[rng() % words.size()];
          p.insert(p.end(), word.begin(), word.end());
          if (rng() % 3 == 0) p[p.size() - 1 - rng() % word.size()] = static_cast<uint8_t>(rng());
        }
        break;
      }
      default: {  // block bytes, then dictionary bytes that the next piece goes on with
        const Bytes& d = dict();
        p.clear();
        if (k > 0) {
          const size_t more = 1 + rng() % 200;
          p.insert(p.end(), d.begin() + static_cast<std::ptrdiff_t>(dictAt),
                   d.begin() + static_cast<std::ptrdiff_t>(std::min(d.size(), dictAt + more)));
        }
        for (size_t i = 0; i < 50 + rng() % 400; ++i) p.push_back(blocks[at++ % blocks.size()]);
        const size_t slice = 4 + rng() % 250;
        dictAt = rng() % (d.size() - 2 * slice);
        p.insert(p.end(), d.begin() + static_cast<std::ptrdiff_t>(dictAt),
                 d.begin() + static_cast<std::ptrdiff_t>(dictAt + slice));
        dictAt += slice;
        break;
      }
    }
    out.push_back(std::move(p));
  }
  return out;
}

void expectSame(const lzss::Compressor& a, const lzss::Compressor& b, const std::string& what) {
  ASSERT_EQ(a.Len(), b.Len()) << what;
  ASSERT_TRUE(std::equal(a.Bytes().begin(), a.Bytes().end(), b.Bytes().begin(), b.Bytes().end())) << what;
  ASSERT_EQ(a.Written(), b.Written()) << what;
}

class RecompressTest : public ::testing::TestWithParam<std::tuple<int, InputIndex::Fallback>> {};

TEST_P(RecompressTest, SameAsResetAndWrite) {
  const auto [kind, fallback] = GetParam();
  std::mt19937 rng(static_cast<unsigned>(kind) + 17);
  const std::vector<Bytes> ps = pieces(kind, rng);
  auto fast = make(dict());
  auto plain = make(dict());
  fast->SetIndexFallback(fallback);

  Bytes content;
  for (size_t k = 0; k < ps.size(); ++k) {
    const std::string at = "piece " + std::to_string(k);
    const Bytes before = content;
    content.insert(content.end(), ps[k].begin(), ps[k].end());
    ASSERT_TRUE(fast->Write(ps[k]).ok());
    // The fast maker: recompress everything, then drop the last piece again.
    // The length told beforehand, when told, is the length made.
    const std::optional<int> told = fast->RecompressedLen();
    auto r = fast->Recompress();
    ASSERT_TRUE(r.ok());
    if (told) {
      ASSERT_EQ(*told, fast->Len()) << at;
    }
    plain->Reset();
    ASSERT_TRUE(plain->Write(content).ok());
    expectSame(*fast, *plain, at + " recompressed");
    const bool bypass = k % 2 == 1;
    if (bypass) {
      ASSERT_EQ(fast->ConsiderBypassing(), plain->ConsiderBypassing());
    }
    plain->Reset();
    ASSERT_TRUE(plain->Write(before).ok());
    // The restore at once, or put off and carried out by the next Write or
    // Revert (the raw form left at once).
    const int way = static_cast<int>(k % 3);
    const bool deferred = way != 0 && fast->DeferRestorePrefix(before);
    if (!deferred) {
      ASSERT_TRUE(fast->RestorePrefix(before).ok());
      expectSame(*fast, *plain, at + " restored");
    } else {
      ASSERT_TRUE(fast->RestorePending());
      ASSERT_FALSE(fast->Bypassing()) << at;
      ASSERT_EQ(fast->RestoredWritten(), plain->Written()) << at;
      if (way == 2) {
        ASSERT_FALSE(fast->Revert());
        ASSERT_FALSE(plain->Revert());
        expectSame(*fast, *plain, at + " restored, then reverted");
        ASSERT_TRUE(fast->Write(before).ok());
        ASSERT_TRUE(plain->Write(before).ok());
        expectSame(*fast, *plain, at + " restored, reverted, written");
      }
    }
    // Later streams: the piece again, a revert, and the piece once more.
    ASSERT_TRUE(fast->Write(ps[k]).ok());
    ASSERT_TRUE(plain->Write(ps[k]).ok());
    expectSame(*fast, *plain, at + " written again");
    if (k % 3 == 0) {
      ASSERT_FALSE(fast->Revert());
      ASSERT_FALSE(plain->Revert());
      expectSame(*fast, *plain, at + " reverted");
      ASSERT_TRUE(fast->Write(ps[k]).ok());
      ASSERT_TRUE(plain->Write(ps[k]).ok());
      expectSame(*fast, *plain, at + " after revert");
    }
    ASSERT_FALSE(fast->Revert());
    ASSERT_FALSE(plain->Revert());
    ASSERT_EQ(fast->Revert().text(), "cannot revert twice in a row");
    ASSERT_TRUE(plain->Revert());
    ASSERT_TRUE(fast->Write(ps[k]).ok());
    ASSERT_TRUE(plain->Write(ps[k]).ok());
    expectSame(*fast, *plain, at + " kept");
  }
}

INSTANTIATE_TEST_SUITE_P(Contents, RecompressTest,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3, 4, 5, 6),
                                            ::testing::Values(InputIndex::Fallback::Auto, InputIndex::Fallback::Always,
                                                              InputIndex::Fallback::Never)));

// Incompressible content (reserved bytes cost more than a byte), the raw
// form entered, then `count` pieces of block bytes written raw: the length
// told, the recompressed stream, the restore (at once, or put off with the
// recompression and carried out by a Write) and a raw write undone (Revert)
// against the plain ones.
TEST(Recompress, RawFormKeepsRecord) {
  const Bytes blocks = testsupport::readFixture("mainnet/17034870.rlp");
  std::mt19937 rng(5);
  for (const size_t count : {0, 1, 2, 5, 12}) {
    for (const int way : {0, 1}) {
      const std::string at = std::to_string(count) + " pieces, way " + std::to_string(way);
      Bytes content(6000 + 400 * count);
      for (auto& b : content) b = static_cast<uint8_t>(rng() % 9 == 0 ? 0xFE + rng() % 2 : rng());
      // Dictionary bytes at the end, which the first raw piece goes on with:
      // a one-pass match runs across into it.
      const size_t dictAt = rng() % (dict().size() - 1000);
      content.insert(content.end(), dict().begin() + static_cast<std::ptrdiff_t>(dictAt),
                     dict().begin() + static_cast<std::ptrdiff_t>(dictAt + 300));
      auto fast = make(dict());
      auto plain = make(dict());
      ASSERT_TRUE(fast->Write(content).ok());
      ASSERT_TRUE(fast->Recompress().ok());
      ASSERT_TRUE(fast->ConsiderBypassing()) << at;
      Bytes before = content, piece;
      for (size_t k = 0; k < count; ++k) {
        before = content;
        const size_t from = rng() % (blocks.size() - 2000);
        piece.assign(blocks.begin() + static_cast<std::ptrdiff_t>(from),
                     blocks.begin() + static_cast<std::ptrdiff_t>(from + 200 + rng() % 1500));
        if (k == 0) {
          piece.insert(piece.begin(), dict().begin() + static_cast<std::ptrdiff_t>(dictAt + 300),
                       dict().begin() + static_cast<std::ptrdiff_t>(dictAt + 400));
        }
        content.insert(content.end(), piece.begin(), piece.end());
        ASSERT_TRUE(fast->Write(piece).ok());
        ASSERT_TRUE(fast->Bypassing()) << at;
      }
      if (count > 0 && way == 1) {
        // A raw write undone: Reset + Write of the rest, then the form chosen
        // again; the raw piece written once more.
        ASSERT_FALSE(fast->Revert());
        ASSERT_TRUE(plain->Write(before).ok());
        plain->ConsiderBypassing();
        expectSame(*fast, *plain, at + ", reverted");
        ASSERT_EQ(fast->Bypassing(), plain->Bypassing()) << at;
        plain->Reset();
        ASSERT_TRUE(fast->Write(piece).ok());
      }
      const std::optional<int> told = fast->RecompressedLen();
      ASSERT_TRUE(told.has_value()) << at;
      ASSERT_TRUE(plain->Write(content).ok());
      ASSERT_EQ(*told, plain->Len()) << at;
      if (way == 0) {
        ASSERT_TRUE(fast->Recompress().ok());
        expectSame(*fast, *plain, at + ", recompressed");
        ASSERT_TRUE(fast->RestorePrefix(before).ok());
        plain->Reset();
        ASSERT_TRUE(plain->Write(before).ok());
      } else {
        ASSERT_TRUE(fast->DeferRecompressAndRestore(before));
        ASSERT_FALSE(fast->Bypassing()) << at;
        ASSERT_TRUE(fast->RecompressPending()) << at;
        ASSERT_TRUE(fast->Write(piece).ok());
        plain->Reset();
        ASSERT_TRUE(plain->Write(before).ok());
        ASSERT_TRUE(plain->Write(piece).ok());
      }
      expectSame(*fast, *plain, at + ", restored");
      ASSERT_TRUE(fast->Write(piece).ok());
      ASSERT_TRUE(plain->Write(piece).ok());
      expectSame(*fast, *plain, at + ", written on");
    }
  }
}

TEST(Recompress, EmptyAndFirstPiece) {
  auto fast = make(dict());
  auto plain = make(dict());
  ASSERT_TRUE(fast->Recompress().ok());
  expectSame(*fast, *plain, "empty");
  const Bytes piece(500, 0x41);
  ASSERT_TRUE(fast->Write(piece).ok());
  ASSERT_TRUE(fast->Recompress().ok());
  ASSERT_TRUE(fast->RestorePrefix({}).ok());
  expectSame(*fast, *plain, "restored to nothing");
  ASSERT_TRUE(fast->Write(piece).ok());
  ASSERT_TRUE(plain->Write(piece).ok());
  expectSame(*fast, *plain, "written");
}

}  // namespace
