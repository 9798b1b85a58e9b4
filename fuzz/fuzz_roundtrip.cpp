// SPDX-License-Identifier: Apache-2.0
// Round trip of the LZSS compressor: arbitrary bytes, written in arbitrary
// pieces against an arbitrary small dictionary, must decompress to exactly
// what was written, and so must the stream after packing into 254-bit words
// and unpacking.
//
// Input layout:
//   byte 0        the dictionary: 0..3 one of a fixed set (below), else the
//                 next (byte 0 - 4) input bytes, capped by what is there
//   byte 1        control: low 3 bits + 1 = number of pieces (1..8);
//                 bit 3: revert the last piece and check the stream again;
//                 bit 4: consider the raw form at the end
//   next bytes    the dictionary, when it comes from the input
//   next 2 x (pieces - 1) bytes   piece lengths, big-endian, modulo what is left
//   the rest      the data; the last piece takes what the others left
//
// Every step is checked: a Write returns the piece length, the stream after
// every Write decodes to all the input so far, a Revert brings back the
// input and the stream (up to the padding bits of its last byte) before the
// last Write. The size estimate of the whole input, by each of its routes,
// equals the plain compression pass's.
//
// Cost: a whole-blob input takes a few hundred milliseconds with every check,
// so a large input gets them on a sample: one in kFullSample, picked by a
// hash of the input (a given input is always run the same way, so a crash
// replays). The others write only their first kPlainDataBytes of data (in
// the same pieces, cut short) and decode the final stream: decoding the
// whole stream after every piece costs a pass per piece. The estimates are
// checked on the whole sample and on one in kEstimateSample inputs of up to
// kAlwaysEstimated bytes: the plain pass the estimate routes are held to
// costs more than the Writes of the same input.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "common/file.hpp"
#include "lzss/compressor.hpp"
#include "lzss/stream.hpp"
#include "packing/packing.hpp"

namespace {

constexpr size_t kMaxPieces = 8;
constexpr uint8_t kFixedDicts = 4;
constexpr uint8_t kRevertBit = 0x08;
constexpr uint8_t kBypassBit = 0x10;
constexpr int kPackingSize = 254;
constexpr size_t kPlainDataBytes = 4096;
constexpr size_t kAlwaysEstimated = 4096;
constexpr uint64_t kEstimateSample = 4;
constexpr uint64_t kFullSample = 32;

// FNV-1a of the input: which inputs get the sampled checks.
uint64_t inputHash(const uint8_t* data, size_t size) {
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

// A broken property: say which, then abort (the fuzzer records the input).
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "roundtrip: %s\n", what);
  std::abort();
}

// The stream decodes to the compressor's input, also after a pack round trip.
void checkStream(const lzss::Compressor& c, common::ByteView dict) {
  auto plain = lzss::Decompress(c.Bytes(), dict);
  if (!plain || !std::equal(plain->begin(), plain->end(), c.WrittenBytes().begin(), c.WrittenBytes().end())) {
    fail("the stream does not decode to the input");
  }
  common::Bytes packed;
  auto n = packing::PackAlign(packed, c.Bytes(), kPackingSize);
  if (!n || *n != packing::PackAlignSize(c.Len(), kPackingSize)) fail("packing size");
  auto unpacked = packing::UnpackAlign(packed, kPackingSize, false);
  if (!unpacked || !std::equal(unpacked->begin(), unpacked->end(), c.Bytes().begin(), c.Bytes().end())) {
    fail("the packed stream does not unpack to the stream");
  }
}

// Every route of the size estimate gives the plain pass's answer.
void checkEstimates(const lzss::Compressor& c, common::ByteView piece) {
  if (piece.size() > static_cast<size_t>(lzss::kMaxEstimateSize)) return;
  auto plain = c.PlainCompressedSize256k(piece);
  for (const auto repeats : {lzss::Compressor::Repeats::Unknown, lzss::Compressor::Repeats::Few}) {
    auto fast = c.CompressedSize256k(piece, repeats);
    const bool same = plain ? fast && *fast == *plain : !fast && fast.error().text() == plain.error().text();
    if (!same) fail("an estimate route differs from the plain pass");
  }
}

// A compressor over dict, emptied. Making one costs two 16 MiB suffix-array
// stores and the dictionary's index, far more than compressing a small
// input, so compressors are kept and Reset (as the blob maker reuses its
// own): one per dictionary of the fixed set, and the last one made for a
// dictionary taken from the input.
lzss::Compressor& compressorFor(common::ByteView dict, std::unique_ptr<lzss::Compressor>& kept,
                                common::Bytes& keptDict) {
  if (kept && std::equal(dict.begin(), dict.end(), keptDict.begin(), keptDict.end())) {
    kept->Reset();
    return *kept;
  }
  auto made = lzss::NewCompressor(dict);
  if (!made) fail("a small dictionary is always accepted");
  kept = std::move(made).value();
  keptDict.assign(dict.begin(), dict.end());
  return *kept;
}

// The fixed dictionaries: none, the reserved bytes alone, text without the
// reserved bytes (augmented), and the bundled block dictionary.
const std::array<common::Bytes, kFixedDicts>& fixedDicts() {
  static const std::array<common::Bytes, kFixedDicts> dicts = [] {
    std::array<common::Bytes, kFixedDicts> d;
    d[1] = {0xFE, 0xFF};
    const std::string_view text = "the quick brown fox jumps over the lazy dog 0123456789 \xf8\x6b\x80\x94";
    d[2].assign(text.begin(), text.end());
    auto file = common::readFile(std::string(BLOB_FIXTURES_DIR) + "/dict/dict.bin");
    if (!file) fail("the bundled dictionary is missing");
    d[3] = std::move(file).value();
    return d;
  }();
  return dicts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t control = data[1];
  common::ByteView in(data + 2, size - 2);
  common::ByteView dict;
  lzss::Compressor* compressor = nullptr;
  if (data[0] < kFixedDicts) {
    static std::array<std::unique_ptr<lzss::Compressor>, kFixedDicts> kept;
    static std::array<common::Bytes, kFixedDicts> keptDict;
    dict = fixedDicts()[data[0]];
    compressor = &compressorFor(dict, kept[data[0]], keptDict[data[0]]);
  } else {
    static std::unique_ptr<lzss::Compressor> kept;
    static common::Bytes keptDict;
    dict = in.first(std::min<size_t>(data[0] - kFixedDicts, in.size()));
    in = in.subspan(dict.size());
    compressor = &compressorFor(dict, kept, keptDict);
  }
  lzss::Compressor& c = *compressor;
  const size_t nbPieces = 1 + (control & (kMaxPieces - 1));
  const size_t cutBytes = std::min(in.size(), 2 * (nbPieces - 1));
  const common::ByteView cuts = in.first(cutBytes);
  common::ByteView rest = in.subspan(cutBytes);

  const uint64_t hash = inputHash(data, size);
  const bool whole = hash % kFullSample == 0;
  const bool fullChecks = whole || rest.size() <= kPlainDataBytes;
  const bool estimated = whole || (rest.size() <= kAlwaysEstimated && hash % kEstimateSample == 0);
  if (!fullChecks) rest = rest.first(kPlainDataBytes);
  common::Bytes before;
  common::Bytes beforeStream;
  for (size_t i = 0; i < nbPieces; ++i) {
    size_t len = rest.size();
    if (i + 1 < nbPieces) {
      const size_t want = 2 * i + 1 < cuts.size() ? (size_t{cuts[2 * i]} << 8 | cuts[2 * i + 1]) : 0;
      len = want % (rest.size() + 1);
    }
    before.assign(c.WrittenBytes().begin(), c.WrittenBytes().end());
    beforeStream.assign(c.Bytes().begin(), c.Bytes().end());
    auto w = c.Write(rest.first(len));
    if (!w || static_cast<size_t>(*w) != len) fail("a write refused or cut short");
    rest = rest.subspan(len);
    if (fullChecks || i + 1 == nbPieces) checkStream(c, dict);
  }

  if (estimated) checkEstimates(c, c.WrittenBytes());

  if (control & kRevertBit) {
    if (c.Revert()) fail("revert failed");
    if (!std::equal(before.begin(), before.end(), c.WrittenBytes().begin(), c.WrittenBytes().end())) {
      fail("revert did not restore the input");
    }
    // The stream is cut back to its old length; only the padding bits of its
    // last byte may still hold bits of the undone write (the next write
    // starts by overwriting them, and no decoder reads them).
    const common::ByteView after = c.Bytes();
    if (after.size() != beforeStream.size() ||
        !std::equal(after.begin(), after.end() - (after.empty() ? 0 : 1), beforeStream.begin())) {
      fail("revert did not restore the stream");
    }
    if (!c.Revert()) fail("a second revert in a row succeeded");
    checkStream(c, dict);
  }
  if (control & kBypassBit) {
    const int compressedLen = c.Len();
    if (c.ConsiderBypassing() && c.Len() >= compressedLen) fail("the raw form is not shorter");
    checkStream(c, dict);
  }
  return 0;
}
