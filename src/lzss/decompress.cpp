// The stream decoder.
//
// After the header, symbols are read through the fast path of
// common::BitReader: a refill tops its 64-bit buffer up to at least 56 bits,
// and a symbol takes at most 37 bits, so one refill per symbol suffices. The
// stream ends when fewer than 8 bits remain; a reference cut by the end of
// the data fails with "EOF".
//
// Output: grown by doubling, and ensured 256 bytes of headroom before every
// symbol, so copies never check bounds inside. The output is at most 256
// bytes per 30 input bits (about 68 times the input), so memory stays a fixed
// multiple of the input. Copies from the output go byte by byte when source
// and destination overlap (distance < length), as the format requires.
#include <cstring>

#include "common/bitio.hpp"
#include "lzss/match_copy.hpp"
#include "lzss/stream.hpp"

namespace lzss {

namespace {

// Initial output room per input byte (typical streams never regrow).
constexpr size_t kCapacityFactor = 7;
// Most bytes one symbol can produce.
constexpr size_t kMaxSymbolOutput = 256;

}  // namespace

common::Result<common::Bytes> Decompress(common::ByteView data, common::ByteView dictIn) {
  common::ByteReader hr(data);
  Header h;
  if (auto res = h.ReadFrom(hr); res.err) return common::Error::wrap("failed to read header: ", res.err);
  if (h.Version != kVersion) return common::Error("unsupported compressor version");
  const common::ByteView body = data.subspan(kHeaderSize);
  if (h.NoCompression) return common::Bytes(body.begin(), body.end());

  const common::Bytes dict = AugmentDict(dictIn);
  const size_t dictLen = dict.size();
  const BackrefType shortType = NewShortBackrefType();
  const BackrefType dynType = NewDynamicBackrefType(static_cast<int>(dictLen));
  const unsigned shortBits = shortType.NbBitsLength + shortType.NbBitsAddress;
  const unsigned dynBits = dynType.NbBitsLength + dynType.NbBitsAddress;

  common::Bytes out(kCapacityFactor * data.size() + kMaxSymbolOutput);
  size_t n = 0;
  common::BitReader br(body);

  for (;;) {
    br.refill();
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
        return common::errorf("invalid dynamic backref {} - dict is only {} bytes long; dictStart = {}",
                              formatPlusV(b), dictLen, dictStart);
      }
      std::memcpy(o + n, dict.data() + dictStart, length);
      n += length;
      continue;
    }
    copyMatch(o + n, dist, length);
    n += length;
  }
  out.resize(n);
  return out;
}

}  // namespace lzss
