// SPDX-License-Identifier: Apache-2.0
// The stream decoder.
//
// After the header, symbols are read through the fast path of
// common::BitReader: a refill tops its 64-bit buffer up to at least 56 bits.
// A symbol takes at most 37 bits, so a refill is needed only when fewer than
// that are buffered: one refill serves two or three literals. The stream ends
// when fewer than 8 bits remain; a reference cut by the end of the data fails
// with "EOF".
//
// Output: a caller's buffer used as raw storage (DecompressInto; its size is
// only ever grown, so a buffer reused from stream to stream is neither
// reallocated nor cleared again), grown by doubling, and ensured 256 bytes of
// headroom before every symbol, so copies never check bounds inside. The
// output is at most 256 bytes per 30 input bits (about 68 times the input),
// so memory stays a fixed multiple of the input. Copies from the output go
// byte by byte when source and destination overlap (distance < length), as
// the format requires.
#include <cstring>

#include "common/bitio.hpp"
#include "lzss/match_copy.hpp"
#include "lzss/priming.hpp"
#include "lzss/stream.hpp"

namespace lzss {

namespace {

// Initial output room per input byte (typical streams never regrow).
constexpr size_t kCapacityFactor = 7;
// Most bytes one symbol can produce.
constexpr size_t kMaxSymbolOutput = 256;
// Most bits one symbol takes (a dynamic reference: 8 + 8 + 21).
constexpr unsigned kMaxSymbolBits = 37;

}  // namespace

common::Result<size_t> DecompressInto(common::ByteView data, common::ByteView dictIn, common::Bytes& out) {
  common::ByteReader hr(data);
  Header h;
  if (auto res = h.ReadFrom(hr); res.err) return common::Error::wrap("failed to read header: ", res.err);
  if (h.Version != kVersion)
    return common::Error(common::ErrorCode::UnsupportedVersion, "unsupported compressor version");
  const common::ByteView body = data.subspan(kHeaderSize);
  if (h.NoCompression) {
    if (out.size() < body.size()) out.resize(body.size());
    if (!body.empty()) std::memcpy(out.data(), body.data(), body.size());
    return body.size();
  }

  // A dictionary that already holds both reserved bytes is its own augmented
  // form; only one that lacks either is copied.
  common::Bytes augmented;
  const common::ByteView dict = HoldsReservedBytes(dictIn) ? dictIn : common::ByteView(augmented = AugmentDict(dictIn));
  const size_t dictLen = dict.size();
  const BackrefType shortType = NewShortBackrefType();
  const BackrefType dynType = NewDynamicBackrefType(static_cast<int>(dictLen));
  const unsigned shortBits = shortType.NbBitsLength + shortType.NbBitsAddress;
  const unsigned dynBits = dynType.NbBitsLength + dynType.NbBitsAddress;

  const size_t initial = kCapacityFactor * data.size() + kMaxSymbolOutput;
  if (out.size() < initial) out.resize(initial);
  size_t n = 0;
  common::BitReader br(body);

  for (;;) {
    if (br.buffered() < kMaxSymbolBits) br.refill();
    if (br.bitsLeft() < 8) break;
    if (out.size() - n < kMaxSymbolOutput) out.resize(out.size() * 2);
    uint8_t* o = out.data();
    const unsigned s = static_cast<unsigned>(br.take(8));
    if (s < kShortDelimiter) {
      o[n++] = static_cast<uint8_t>(s);
      continue;
    }
    const bool isShort = s == kShortDelimiter;
    const unsigned bits = isShort ? shortBits : dynBits;
    if (br.bitsLeft() < bits) return common::ErrEOF();
    const unsigned lenBits = isShort ? shortType.NbBitsLength : dynType.NbBitsLength;
    const size_t length = static_cast<size_t>(br.take(lenBits)) + 1;
    const size_t dist = static_cast<size_t>(br.take(bits - lenBits)) + 1;
    if (dist > n) {
      backref b{static_cast<int>(dist), static_cast<int>(length), isShort ? shortType : dynType};
      if (isShort) {
        return common::errorf("invalid short backref {} - output buffer is only {} bytes long", formatPlusV(b), n);
      }
      const int64_t dictStart = static_cast<int64_t>(dictLen + n) - static_cast<int64_t>(dist);
      if (dictStart < 0 || dictStart > static_cast<int64_t>(dictLen) ||
          dictStart + static_cast<int64_t>(length) > static_cast<int64_t>(dictLen)) {
        return common::errorf("invalid dynamic backref {} - dict is only {} bytes long; dictStart = {}", formatPlusV(b),
                              dictLen, dictStart);
      }
      std::memcpy(o + n, dict.data() + dictStart, length);
      n += length;
      continue;
    }
    CopyMatch(o + n, dist, length);
    n += length;
  }
  return n;
}

common::Result<common::Bytes> Decompress(common::ByteView data, common::ByteView dict) {
  common::Bytes out;
  auto n = DecompressInto(data, dict, out);
  if (!n) return n.error();
  out.resize(*n);
  return out;
}

}  // namespace lzss
