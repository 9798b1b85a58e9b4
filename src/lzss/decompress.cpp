// SPDX-License-Identifier: Apache-2.0
// The stream decoder.
//
// After the header, symbols are read from a 64-bit bit buffer held in
// locals (common::BitReader's fast path, inlined): a refill tops it up to at
// least 56 bits.
// A symbol takes at most 37 bits, so a refill is needed only when fewer than
// that are buffered: one refill serves two or three literals. The stream ends
// when fewer than 8 bits remain; a reference cut by the end of the data fails
// with "EOF".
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
// Literals go up to seven at a time: the buffer's front bytes up to the
// first delimiter, found by a zero-byte test over the word. When seven were
// literals, the run goes on eight at a time, read straight from the input at
// the bit position, and the buffer restarts after it.
#include <algorithm>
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
constexpr uint64_t kLowBits = 0x0101010101010101ULL, kHighBits = 0x8080808080808080ULL;

inline uint64_t loadBE64(const uint8_t* p) noexcept {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_bswap64(v);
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

  const size_t initial = kCapacityFactor * data.size() + kRoom;
  if (out.size() < initial) out.resize(initial);
  size_t n = 0;
  size_t cap = out.size();
  uint8_t* o = out.data();
  // The bit reader, in locals the loop keeps in registers: buf holds cnt
  // bits at its top; a refill tops it up to at least 56 bits, or to every bit
  // left. After a refill that left fewer than kMaxSymbolBits, no bytes are
  // left unread, so cnt is then every bit left.
  const uint8_t* in = body.data();
  const uint8_t* const inEnd = in + body.size();
  uint64_t buf = 0;
  unsigned cnt = 0;
  const auto take = [&](unsigned k) noexcept {
    const uint64_t v = buf >> (64 - k);
    buf <<= k;
    cnt -= k;
    return v;
  };

  const auto refill = [&]() noexcept {
    if (inEnd - in >= 8) {
      buf |= loadBE64(in) >> cnt;
      const unsigned bytes = (63 - cnt) >> 3;
      in += bytes;
      cnt += bytes * 8;
    } else {
      while (cnt <= 56 && in < inEnd) {
        buf |= uint64_t{*in++} << (56 - cnt);
        cnt += 8;
      }
    }
  };

  for (;;) {
    if (cnt < kMaxSymbolBits) {
      refill();
      if (cnt < 8) break;  // fewer than 8 bits left: the stream's end
    }
    if (cap - n < kRoom) {
      out.resize(cap * 2);
      cap = out.size();
      o = out.data();
    }
    // The literals at the front of the buffer, up to seven at once: a byte
    // of buf is a delimiter (0xFE, 0xFF) exactly when the same byte of
    // ~(buf | 0x01...) is zero, and those bytes are even, so the zero-byte
    // test flags no other byte. All eight bytes are stored (the room holds
    // them); only the literals count.
    const uint64_t x = ~(buf | kLowBits);
    const uint64_t delimiters = (x - kLowBits) & ~x & kHighBits;
    const unsigned front = delimiters == 0 ? 8 : static_cast<unsigned>(std::countl_zero(delimiters)) / 8;
    const unsigned literals = std::min({front, cnt / 8, 7u});
    if (literals > 0) {
      const uint64_t bytes = __builtin_bswap64(buf);
      std::memcpy(o + n, &bytes, 8);
      n += literals;
      take(8 * literals);
      // Literals cut by a delimiter whose whole reference is buffered: the
      // reference is read at once (below), without a new look at the buffer.
      if (literals < 7) {
        if (literals < front || cnt < kMaxSymbolBits || cap - n < kRoom) continue;
      } else {
        // A long run of literals: eight at a time, read straight from the
        // input at the stream's bit position while nine input bytes are there,
        // up to the first delimiter. The bit buffer then restarts at the
        // position reached.
        const size_t pos = static_cast<size_t>(in - body.data()) * 8 - cnt;
        const unsigned off = pos & 7;  // the same for every step: a step moves whole bytes
        const uint8_t* q = body.data() + (pos >> 3);
        bool atDelimiter = false;
        if (body.size() >= 9) {
          const uint8_t* const qLast = body.data() + body.size() - 9;
          uint8_t* dst = o + n;
          uint8_t* const dstLast = o + (cap - kRoom);
          while (q <= qLast && dst <= dstLast) {
            const uint64_t w = (loadBE64(q) << off) | (uint64_t{q[8]} >> (8 - off));
            const uint64_t wx = ~(w | kLowBits);
            const uint64_t found = (wx - kLowBits) & ~wx & kHighBits;
            const uint64_t wbytes = __builtin_bswap64(w);
            std::memcpy(dst, &wbytes, 8);
            if (found != 0) {
              const unsigned run = static_cast<unsigned>(std::countl_zero(found)) / 8;
              dst += run;
              q += run;
              atDelimiter = true;
              break;
            }
            dst += 8;
            q += 8;
          }
          n = static_cast<size_t>(dst - o);
        }
        in = q;
        buf = 0;
        cnt = 0;
        refill();
        buf <<= off;  // the bits of the first byte already read
        cnt -= off;
        if (!atDelimiter || cnt < kMaxSymbolBits || cap - n < kRoom) continue;
      }
    }
    const unsigned s = static_cast<unsigned>(take(8));
    const bool isShort = s == kShortDelimiter;
    const unsigned bits = isShort ? shortBits : dynBits;
    if (cnt < bits) return common::ErrEOF();  // cnt < 29 only with no bytes unread
    const unsigned lenBits = isShort ? shortType.NbBitsLength : dynType.NbBitsLength;
    const size_t length = static_cast<size_t>(take(lenBits)) + 1;
    const size_t dist = static_cast<size_t>(take(bits - lenBits)) + 1;
    if (dist > n) [[unlikely]] {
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
      BLOB_ASSERT(n + length + kCopySlack <= cap);
      copyFromDict(o + n, dict, static_cast<size_t>(dictStart), length);
      n += length;
      continue;
    }
    BLOB_ASSERT(dist <= n && n + length + kCopySlack <= cap);
    CopyMatchWide(o + n, dist, length);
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
