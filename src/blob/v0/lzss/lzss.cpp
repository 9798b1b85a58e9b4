// SPDX-License-Identifier: Apache-2.0
// Legacy stream decoder: header, back-reference kinds, dictionary priming.
//
// The body is read through the fast path of common::BitReader: a field of up
// to 56 bits is one refill (an unaligned 8-byte big-endian load, byte by
// byte within the last 8 bytes) and one take; wider address fields, which
// only absurd levels produce, are assembled 32 bits at a time into a 256-bit
// number. Before a reference
// is read, the cursor checks that all of its bits are there, so a reference
// cut by the end of the data fails with "EOF" and nothing is read out of
// bounds.
//
// Output: grown by doubling with 256 bytes of headroom ensured before every
// symbol, so copies need no bounds checks inside. Every symbol takes at least
// 8 bits and a reference at least 16 (length field included), and yields at
// most 256 bytes, so the output stays below 128 bytes per input byte.
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "blob/v0/lzss/lzss.hpp"
#include "common/bitio.hpp"
#include "lzss/match_copy.hpp"

namespace blob::v0::lzss {

namespace {

// Initial output room per input byte.
constexpr size_t kCapacityFactor = 7;
// Most bytes one symbol can produce.
constexpr size_t kMaxSymbolOutput = size_t{1} << kNbBitsLength;
// Widest field read with a single load.
constexpr unsigned kMaxFastBits = 56;
// Chunk size when assembling wider fields.
constexpr unsigned kWideChunkBits = 32;

// The next k bits (k <= 56) through the reader's fast path, refilling only
// when the buffer runs short (so a run of literals shares one load); the
// caller checked that they are there. Widths may be 0 at some levels.
[[gnu::always_inline]] inline uint64_t readField(common::BitReader& br, unsigned k) noexcept {
  if (k == 0) return 0;
  if (br.buffered() < k) br.refill();
  return br.take(k);
}

// A field of any width up to 256 bits; the caller checked availability.
WideUint readWide(common::BitReader& br, unsigned k) noexcept {
  WideUint v;
  while (k > 0) {
    const unsigned take = std::min(k, kWideChunkBits);
    const uint64_t chunk = readField(br, take);
    for (int i = 3; i > 0; --i) v.limb[i] = (v.limb[i] << take) | (v.limb[i - 1] >> (64 - take));
    v.limb[0] = (v.limb[0] << take) | chunk;
    k -= take;
  }
  return v;
}

// a + 1 (cannot overflow: a has at most 255 significant bits).
WideUint plusOne(WideUint a) noexcept {
  for (auto& l : a.limb) {
    if (++l != 0) break;
  }
  return a;
}

// a > b for a that may be wide and b that fits in 64 bits.
bool greater(const WideUint& a, uint64_t b) noexcept { return !a.fitsIn64() || a.limb[0] > b; }

size_t bitLength(size_t n) noexcept {
  size_t len = 0;
  for (; n != 0; n >>= 1) ++len;
  return len;
}

bool contains(common::ByteView d, uint8_t b) noexcept { return std::find(d.begin(), d.end(), b) != d.end(); }

}  // namespace

std::string WideUint::decimal() const {
  // Long division by 10 over 32-bit halves, most significant first.
  uint32_t half[8];
  for (int i = 0; i < 4; ++i) {
    half[2 * i] = static_cast<uint32_t>(limb[i]);
    half[2 * i + 1] = static_cast<uint32_t>(limb[i] >> 32);
  }
  std::string digits;
  bool nonZero = true;
  while (nonZero) {
    uint64_t rem = 0;
    nonZero = false;
    for (int i = 7; i >= 0; --i) {
      const uint64_t cur = (rem << 32) | half[i];
      half[i] = static_cast<uint32_t>(cur / 10);
      rem = cur % 10;
      nonZero = nonZero || half[i] != 0;
    }
    digits.push_back(static_cast<char>('0' + rem));
  }
  std::reverse(digits.begin(), digits.end());
  return digits;
}

IoCount Header::ReadFrom(common::ByteReader& r) {
  uint8_t b[kHeaderSize];
  if (auto err = r.readFull(b)) return {0, err};
  Version = static_cast<uint16_t>(b[0] | (b[1] << 8));
  Level = b[2];
  return {static_cast<int64_t>(kHeaderSize), {}};
}

uint8_t wordAlign(uint8_t a, Level level) noexcept {
  if (level == 0) return a;
  const auto sum = static_cast<uint8_t>(a + level - 1);
  return static_cast<uint8_t>(sum / level * level);
}

BackrefType newBackRefType(uint8_t symbol, uint8_t nbBitsAddress, uint8_t nbBitsLength, bool dictOnly) noexcept {
  BackrefType t;
  t.Delimiter = symbol;
  t.NbBitsAddress = nbBitsAddress;
  t.NbBitsLength = nbBitsLength;
  t.NbBitsBackRef = static_cast<uint8_t>(8 + nbBitsAddress + nbBitsLength);
  t.nbBytesBackRef = static_cast<uint8_t>(t.NbBitsBackRef + 7) / 8;
  t.maxLength = 1 << nbBitsLength;
  t.dictOnly = dictOnly;
  return t;
}

BackrefTypes InitBackRefTypes(size_t dictLen, Level level) noexcept {
  return {
      newBackRefType(kShortDelimiter, wordAlign(kShortAddressBits, level), kNbBitsLength, false),
      newBackRefType(kLongDelimiter, wordAlign(kLongAddressBits, level), kNbBitsLength, false),
      newBackRefType(kDictDelimiter, wordAlign(static_cast<uint8_t>(bitLength(dictLen)), level), kNbBitsLength, true),
  };
}

WideUint maxAddress(const BackrefType& t) noexcept {
  WideUint v;
  v.limb[t.NbBitsAddress / 64] = uint64_t{1} << (t.NbBitsAddress % 64);
  return v;
}

std::string formatV(const backref& b) {
  const BackrefType& t = b.bType;
  return fmt::format("{{{} {} {{{} {} {} {} {} {} {} {}}}}}", b.address.decimal(), b.length, t.Delimiter,
                     t.NbBitsAddress, t.NbBitsLength, t.NbBitsBackRef, t.nbBytesBackRef, maxAddress(t).decimal(),
                     t.maxLength, t.dictOnly);
}

common::Bytes AugmentDict(common::ByteView dict) {
  common::Bytes out(dict.begin(), dict.end());
  if (!contains(dict, kDictDelimiter) || !contains(dict, kShortDelimiter) || !contains(dict, kLongDelimiter)) {
    out.push_back(kDictDelimiter);
    out.push_back(kShortDelimiter);
    out.push_back(kLongDelimiter);
  }
  return out;
}

common::Result<common::Bytes> Decompress(common::ByteView data, common::ByteView dictIn) {
  common::ByteReader hr(data);
  Header h;
  if (auto res = h.ReadFrom(hr); res.err) return common::Error::wrap("failed to read header: ", res.err);
  if (h.Version != kVersion)
    return common::Error(common::ErrorCode::UnsupportedVersion, "unsupported compressor version");
  const common::ByteView body = data.subspan(kHeaderSize);
  if (h.Level == 0) return common::Bytes(body.begin(), body.end());

  const common::Bytes dict = AugmentDict(dictIn);
  const size_t dictLen = dict.size();
  const BackrefTypes kinds = InitBackRefTypes(dictLen, h.Level);

  common::Bytes out(kCapacityFactor * data.size() + kMaxSymbolOutput);
  size_t n = 0;
  common::BitReader br(body);

  while (br.bitsLeft() >= 8) {
    if (out.size() - n < kMaxSymbolOutput) out.resize(out.size() * 2);
    uint8_t* o = out.data();
    const auto s = static_cast<uint8_t>(readField(br, 8));
    if (s < kLongDelimiter) {
      o[n++] = s;
      continue;
    }
    const BackrefType& t = s == kShortDelimiter  ? kinds.shortType
                           : s == kLongDelimiter ? kinds.longType
                                                 : kinds.dictType;
    if (br.bitsLeft() < uint64_t{t.NbBitsLength} + t.NbBitsAddress) return common::ErrEOF();
    const size_t length = static_cast<size_t>(readField(br, t.NbBitsLength)) + 1;
    WideUint field;
    if (t.NbBitsAddress <= kMaxFastBits) {
      field.limb[0] = readField(br, t.NbBitsAddress);
    } else {
      field = readWide(br, t.NbBitsAddress);
    }

    if (t.dictOnly) {
      const uint64_t offset = field.limb[0];
      if (greater(field, dictLen) || offset + length > dictLen) {
        const backref b{field, static_cast<int>(length), t};
        return common::errorf("invalid dict backref {} - dict is only {} bytes long", formatV(b), dictLen);
      }
      std::memcpy(o + n, dict.data() + offset, length);
      n += length;
      continue;
    }

    const WideUint distance = plusOne(field);
    if (greater(distance, n)) {
      const backref b{distance, static_cast<int>(length), t};
      return common::errorf("invalid {} backref {} - output buffer is only {} bytes long",
                            s == kShortDelimiter ? "short" : "long", formatV(b), n);
    }
    ::lzss::CopyMatch(o + n, static_cast<size_t>(distance.limb[0]), length);
    n += length;
  }
  out.resize(n);
  return out;
}

}  // namespace blob::v0::lzss
