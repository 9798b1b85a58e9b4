// SPDX-License-Identifier: Apache-2.0
// The stream decoder.
//
// Symbols are read straight from the body at a bit position: every step
// takes the 64 stream bits from there (one unaligned 8-byte load, shifted by
// the position's bit offset, and the ninth byte's top bits). Its literals
// are the bytes before the first delimiter (0xFE, 0xFF), found by a
// zero-byte test over the word; all eight bytes are stored and only the
// literals count, so a run of literals moves eight bytes per step. A
// delimiter opens a reference, read from one more load at its own position:
// delimiter, length and distance are fields of that word.
//
// The body is decoded in two parts. While 16 body bytes remain from a
// symbol's first byte on, no symbol can be cut and no load leaves the body.
// The last bytes are copied into a zero-filled block and decoded by the same
// loop with the end checks: the stream ends when fewer than 8 bits are left,
// and a reference cut by the end of the data fails with "EOF".
//
// Output: a caller's buffer used as raw storage (DecompressInto; its size is
// only ever grown, so a buffer reused from stream to stream is neither
// reallocated nor cleared again), grown by doubling, and ensured 256 + 16
// bytes of headroom before every symbol, so copies never check bounds
// inside and may move whole 16-byte blocks past a copy's end. The output is at
// most 256 bytes per 30 input bits (about 68 times the input), so memory
// stays a fixed multiple of the input. Copies from the output move 16-byte
// blocks at distances of 16 or more and 8-byte words at 8 to 15 (each block
// read is then final), a broadcast byte at distance 1, and bytes one by one
// at distances 2 to 7.
#include <bit>
#include <cstring>

#include "common/assert.hpp"
#include "lzss/match_copy.hpp"
#include "lzss/parse_rules.hpp"
#include "lzss/priming.hpp"
#include "lzss/stream.hpp"

namespace lzss {

namespace {

// Initial output room per input byte (typical streams never regrow).
constexpr size_t kCapacityFactor = 7;
// Most bytes one symbol can produce.
constexpr size_t kMaxSymbolOutput = 256;
// Output room ensured before every symbol: its bytes and the slack of a
// copy by words.
constexpr size_t kRoom = kMaxSymbolOutput + kCopySlack;
// Body bytes readable from a symbol's first byte on in the unchecked part: a
// step reads 9 of them, and a reference 8 from up to 7 bytes further on.
constexpr size_t kReadAhead = 16;
constexpr uint64_t kLowBits = 0x0101010101010101ULL, kHighBits = 0x8080808080808080ULL;
constexpr auto kShortRefBits = static_cast<unsigned>(kShortBits);
constexpr auto kDynamicRefBits = static_cast<unsigned>(kDynamicBits);

inline uint64_t loadBE64(const uint8_t* p) noexcept {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_bswap64(v);
}

// The 64 stream bits that start at bit `off` (0..7, from the top) of p[0].
inline uint64_t bitsAt(const uint8_t* p, unsigned off) noexcept {
  return (loadBE64(p) << off) | ((uint64_t{p[8]} << off) >> 8);
}

// The top bit of every byte of w that is a delimiter (0xFE, 0xFF): exactly
// the zero bytes of ~(w | 0x01...), which are all even, so the zero-byte test
// flags no other byte.
inline uint64_t delimiterBytes(uint64_t w) noexcept {
  const uint64_t x = ~(w | kLowBits);
  return (x - kLowBits) & ~x & kHighBits;
}

// A dictionary reference's bytes; by words while the dictionary has room
// for the last word (kRoom covers the output side).
inline void copyFromDict(uint8_t* dst, common::ByteView dict, size_t start, size_t length) noexcept {
  if (start + length + kCopySlack > dict.size()) {
    std::memcpy(dst, dict.data() + start, length);
    return;
  }
  const uint8_t* src = dict.data() + start;
  for (size_t k = 0; k < length; k += kCopySlack) std::memcpy(dst + k, src + k, kCopySlack);
}

// Where the output stands between the two parts of the body, and the
// reference that failed, if one did.
struct Output {
  common::Bytes& buf;
  size_t n = 0;
  bool badShort = false;
  size_t badLength = 0, badDistance = 0;
};

enum class Stop { End, Eof, BadReference };

// Decodes the symbols of src from bit `pos` on (updated). kTail false: the
// symbols that start before bit `stop`, with kReadAhead bytes readable after
// each one's first byte. kTail true: src holds `stop` stream bits and then
// at least kReadAhead zero bytes; symbols are read while 8 bits are left, and
// a reference cut by the end is Eof.
template <bool kTail>
Stop decodeSymbols(const uint8_t* src, uint64_t stop, uint64_t& posIO, Output& out, common::ByteView dict) noexcept {
  // The position as a byte and a bit offset in it (a literal moves whole bytes).
  const uint8_t* q = src + (posIO >> 3);
  unsigned off = posIO & 7;
  const uint8_t* const qStop = src + (stop >> 3);  // kTail: stop is a whole number of bytes
  uint8_t* base = out.buf.data();
  uint8_t* dst = base + out.n;
  uint8_t* roomEnd = base + (out.buf.size() - kRoom);
  const size_t dictLen = dict.size();
  Stop result = Stop::End;
  for (;;) {
    // kTail: the literals that still fit, the bytes from the position less
    // the one it is inside of (when off > 0).
    size_t left = 0;
    if constexpr (kTail) {
      left = static_cast<size_t>(qStop - q) - (off != 0 ? 1 : 0);
      if (left == 0) break;
    } else {
      if (q >= qStop) break;
    }
    if (dst > roomEnd) [[unlikely]] {
      const size_t n = static_cast<size_t>(dst - base);
      out.buf.resize(out.buf.size() * 2);
      base = out.buf.data();
      dst = base + n;
      roomEnd = base + (out.buf.size() - kRoom);
    }
    const uint64_t w = bitsAt(q, off);
    const uint64_t bytes = __builtin_bswap64(w);
    std::memcpy(dst, &bytes, 8);
    // Literals before the first delimiter: 8 when there is none.
    const unsigned run = static_cast<unsigned>(std::countl_zero(delimiterBytes(w))) / 8;
    if constexpr (kTail) {
      if (run >= left) {
        // Every whole byte left is a literal; fewer than 8 bits follow.
        dst += left;
        break;
      }
    }
    dst += run;
    q += run;
    if (run == 8) continue;
    // A reference: its delimiter is byte `run` of w, at the same bit offset.
    const uint64_t t = loadBE64(q) << off;
    const bool isShort = (t >> 56) == kShortDelimiter;
    const unsigned refBits = isShort ? kShortRefBits : kDynamicRefBits;
    if constexpr (kTail) {
      if (static_cast<size_t>(qStop - q) * 8 - off < refBits) {
        result = Stop::Eof;
        break;
      }
    }
    const size_t length = static_cast<size_t>((t >> (56 - kLengthBits)) & 0xFF) + 1;
    const size_t dist =
        isShort ? static_cast<size_t>((t >> (64 - kShortRefBits)) & ((1u << kShortAddressBits) - 1)) + 1
                : static_cast<size_t>((t >> (64 - kDynamicRefBits)) & ((1u << kDynamicAddressBits) - 1)) + 1;
    q += (off + refBits) >> 3;
    off = (off + refBits) & 7;
    const size_t n = static_cast<size_t>(dst - base);
    if (dist > n) [[unlikely]] {
      const int64_t dictStart = static_cast<int64_t>(dictLen + n) - static_cast<int64_t>(dist);
      if (isShort || dictStart < 0 || dictStart > static_cast<int64_t>(dictLen) ||
          dictStart + static_cast<int64_t>(length) > static_cast<int64_t>(dictLen)) {
        out.badShort = isShort;
        out.badLength = length;
        out.badDistance = dist;
        result = Stop::BadReference;
        break;
      }
      copyFromDict(dst, dict, static_cast<size_t>(dictStart), length);
      dst += length;
      continue;
    }
    BLOB_ASSERT(dst + length + kCopySlack <= base + out.buf.size());
    CopyMatchWide(dst, dist, length);
    dst += length;
  }
  out.n = static_cast<size_t>(dst - base);
  posIO = static_cast<uint64_t>(q - src) * 8 + off;
  return result;
}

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

  const size_t initial = kCapacityFactor * data.size() + kRoom;
  if (out.size() < initial) out.resize(initial);
  Output o{out};
  uint64_t pos = 0;
  Stop stop = Stop::End;
  if (body.size() >= kReadAhead) {
    stop = decodeSymbols<false>(body.data(), (body.size() - kReadAhead + 1) * 8, pos, o, dict);
  }
  if (stop == Stop::End) {
    // The last bytes, from the one holding bit pos, in a zero-filled block.
    uint8_t tail[2 * kReadAhead] = {};
    const size_t first = static_cast<size_t>(pos >> 3);
    const size_t left = body.size() - first;
    BLOB_ASSERT(left < kReadAhead || body.size() < kReadAhead);
    if (left > 0) std::memcpy(tail, body.data() + first, left);
    uint64_t tailPos = pos & 7;
    stop = decodeSymbols<true>(tail, left * 8, tailPos, o, dict);
  }
  if (stop == Stop::Eof) return common::ErrEOF();
  if (stop == Stop::BadReference) {
    const BackrefType type = o.badShort ? NewShortBackrefType() : NewDynamicBackrefType(static_cast<int>(dict.size()));
    const backref b{static_cast<int>(o.badDistance), static_cast<int>(o.badLength), type};
    if (o.badShort) {
      return common::errorf("invalid short backref {} - output buffer is only {} bytes long", formatPlusV(b), o.n);
    }
    const int64_t dictStart = static_cast<int64_t>(dict.size() + o.n) - static_cast<int64_t>(o.badDistance);
    return common::errorf("invalid dynamic backref {} - dict is only {} bytes long; dictStart = {}", formatPlusV(b),
                          dict.size(), dictStart);
  }
  return o.n;
}

common::Result<common::Bytes> Decompress(common::ByteView data, common::ByteView dict) {
  common::Bytes out;
  auto n = DecompressInto(data, dict, out);
  if (!n) return n.error();
  out.resize(*n);
  return out;
}

}  // namespace lzss
