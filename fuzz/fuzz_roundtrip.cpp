// Round trip of the LZSS compressor: arbitrary bytes, written in arbitrary
// pieces against an arbitrary small dictionary, must decompress to exactly
// what was written, and so must the stream after packing into 254-bit words
// and unpacking.
//
// Input layout:
//   byte 0        dictionary length (0..255, capped by what is there)
//   byte 1        control: low 3 bits + 1 = number of pieces (1..8);
//                 bit 3: revert the last piece and check the stream again;
//                 bit 4: consider the raw form at the end
//   next bytes    the dictionary
//   next 2 x (pieces - 1) bytes   piece lengths, big-endian, modulo what is left
//   the rest      the data; the last piece takes what the others left
//
// Every step is checked: a Write returns the piece length, the stream after
// every Write decodes to all the input so far, a Revert brings back the
// input and the stream (up to the padding bits of its last byte) before the
// last Write.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "encode/packing.hpp"
#include "lzss/compressor.hpp"
#include "lzss/stream.hpp"

namespace {

constexpr size_t kMaxPieces = 8;
constexpr uint8_t kRevertBit = 0x08;
constexpr uint8_t kBypassBit = 0x10;
constexpr int kPackingSize = 254;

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
  auto n = encode::PackAlign(packed, c.Bytes(), kPackingSize);
  if (!n || *n != encode::PackAlignSize(c.Len(), kPackingSize)) fail("packing size");
  auto unpacked = encode::UnpackAlign(packed, kPackingSize, false);
  if (!unpacked || !std::equal(unpacked->begin(), unpacked->end(), c.Bytes().begin(), c.Bytes().end())) {
    fail("the packed stream does not unpack to the stream");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t control = data[1];
  common::ByteView in(data + 2, size - 2);
  const size_t dictLen = std::min<size_t>(data[0], in.size());
  const common::ByteView dict = in.first(dictLen);
  in = in.subspan(dictLen);
  const size_t nbPieces = 1 + (control & (kMaxPieces - 1));
  const size_t cutBytes = std::min(in.size(), 2 * (nbPieces - 1));
  const common::ByteView cuts = in.first(cutBytes);
  common::ByteView rest = in.subspan(cutBytes);

  auto made = lzss::NewCompressor(dict);
  if (!made) fail("a dictionary of at most 255 bytes is always accepted");
  lzss::Compressor& c = **made;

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
    checkStream(c, dict);
  }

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
