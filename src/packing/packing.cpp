// SPDX-License-Identifier: Apache-2.0
// Field-element packing and unpacking in single streaming passes.
//
// Packing reads the stream (main input, additional inputs, terminal byte,
// then zero bits) through a 64-bit bit reader that refills eight bytes at a
// time, and stores every word as big-endian 64-bit groups straight into the
// output: a word at p = 254 is one 62-bit read and three 64-bit reads.
// Unpacking does the reverse: each word's groups are shifted up by the
// word's unused top bits and appended to the output by whole 64-bit stores
// through a one-group accumulator; at p = 254, four words at a time are
// lifted byte by byte with constant shifts (unpackWords254). The output size
// is known up front (ceil(words * p / 8) bytes), so it is allocated once.
#include "packing/packing.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace packing {

namespace {

using common::Bytes;
using common::ByteView;
using common::Error;
using common::Result;

constexpr uint8_t kTerminalSymbol = 0xFF;
constexpr int kGroupBits = 64;
constexpr size_t kGroupBytes = 8;
// Words staged per write when the sink is a Writer.
constexpr size_t kChunkWords = 256;

inline uint64_t loadBE64(const uint8_t* p) noexcept {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_bswap64(v);
}

inline void storeBE64(uint8_t* p, uint64_t v) noexcept {
  v = __builtin_bswap64(v);
  std::memcpy(p, &v, sizeof v);
}

// Reads the concatenation of several byte views as one bit stream followed by
// zero bits without end, up to 64 bits per call.
class StreamBitReader {
 public:
  explicit StreamBitReader(std::span<const ByteView> segments) noexcept : segments_(segments) { nextSegment(); }

  // The next n bits (1 <= n <= 64), first bit most significant.
  uint64_t read(unsigned n) noexcept {
    if (n <= nacc_) {
      const uint64_t v = acc_ >> (kGroupBits - n);
      acc_ = n == kGroupBits ? 0 : acc_ << n;
      nacc_ -= n;
      return v;
    }
    const uint64_t next = load64();
    const unsigned need = n - nacc_;  // 1..64
    const uint64_t hi = nacc_ ? acc_ >> (kGroupBits - nacc_) : 0;
    const uint64_t v = (need == kGroupBits ? 0 : hi << need) | (next >> (kGroupBits - need));
    acc_ = need == kGroupBits ? 0 : next << need;
    nacc_ = kGroupBits - need;
    return v;
  }

 private:
  void nextSegment() noexcept {
    while (seg_ < segments_.size() && segments_[seg_].empty()) ++seg_;
    if (seg_ < segments_.size()) {
      cur_ = segments_[seg_].data();
      end_ = cur_ + segments_[seg_].size();
      ++seg_;
    } else {
      cur_ = end_ = nullptr;
    }
  }

  // The next eight stream bytes as a big-endian number (zeros past the end).
  uint64_t load64() noexcept {
    if (end_ - cur_ >= static_cast<std::ptrdiff_t>(kGroupBytes)) {
      const uint64_t v = loadBE64(cur_);
      cur_ += kGroupBytes;
      if (cur_ == end_) nextSegment();
      return v;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < kGroupBytes; ++i) {
      uint8_t b = 0;
      if (cur_ != end_) {
        b = *cur_++;
        if (cur_ == end_) nextSegment();
      }
      v = (v << 8) | b;
    }
    return v;
  }

  std::span<const ByteView> segments_;
  size_t seg_ = 0;
  const uint8_t* cur_ = nullptr;
  const uint8_t* end_ = nullptr;
  uint64_t acc_ = 0;  // nacc_ pending bits, aligned to the top
  unsigned nacc_ = 0;
};

// Geometry of one packing operation.
struct Plan {
  int64_t nbWords = 0;
  int bytesPerElem = 0;
  unsigned firstGroupBits = 0;
  int groupsPerWord = 0;
};

Plan makePlan(const packAlignSettings& s, int packingSize) noexcept {
  Plan p;
  p.nbWords = (s.dataNbBits + packingSize - 1) / packingSize;
  p.bytesPerElem = BytesPerElem(packingSize);
  p.firstGroupBits = static_cast<unsigned>(PackingSizeLastU64(packingSize));
  p.groupsPerWord = (packingSize + kGroupBits - 1) / kGroupBits;
  return p;
}

// Packs `words` words from the reader into dst (words * bytesPerElem bytes).
void packWords(StreamBitReader& in, const Plan& plan, uint8_t* dst, size_t words) noexcept {
  for (size_t w = 0; w < words; ++w) {
    storeBE64(dst, in.read(plan.firstGroupBits));
    dst += kGroupBytes;
    for (int g = 1; g < plan.groupsPerWord; ++g) {
      storeBE64(dst, in.read(kGroupBits));
      dst += kGroupBytes;
    }
  }
}

// Unpacks nbWords words of bytesPerElem bytes (kGroups groups each, or
// bytesPerElem / 8 when kGroups is 0) to dst, which has room for the result
// and kGroupBytes more. Each word is lifted by its unused top bits into
// top-aligned chunks: the first groups - 1 of them are 64 data bits each, the
// last holds firstBits bits over zeros. Chunks are appended at the bit offset
// nacc: acc holds the nacc pending bits at its top (its other bits zero), and
// a chunk's bits that do not fit into the group being completed become the
// next acc. (x << (63 - nacc)) << 1 is x << (64 - nacc), and 0 for nacc = 0.
template <size_t kGroups>
void unpackWordsOf(const uint8_t* src, size_t nbWords, size_t bytesPerElem, unsigned firstBits, uint8_t* dst) noexcept {
  const size_t groups = kGroups != 0 ? kGroups : bytesPerElem / kGroupBytes;
  const unsigned lift = kGroupBits - firstBits;
  uint64_t acc = 0;
  unsigned nacc = 0;
  for (size_t w = 0; w < nbWords; ++w, src += groups * kGroupBytes) {
    uint64_t g = loadBE64(src);
    for (size_t k = 1; k < groups; ++k) {
      const uint64_t next = loadBE64(src + k * kGroupBytes);
      const uint64_t chunk = (g << lift) | ((next >> (63 - lift)) >> 1);
      storeBE64(dst, acc | (chunk >> nacc));
      dst += kGroupBytes;
      acc = (chunk << (63 - nacc)) << 1;
      g = next;
    }
    const uint64_t chunk = g << lift;
    const uint64_t joined = acc | (chunk >> nacc);
    const unsigned total = nacc + firstBits;
    // Stored either way: a group completed, or the pending bits so far.
    storeBE64(dst, joined);
    if (total >= kGroupBits) {
      dst += kGroupBytes;
      acc = (chunk << (63 - nacc)) << 1;
      nacc = total - kGroupBits;
    } else {
      acc = joined;
      nacc = total;
    }
  }
  // The last partial group: its pending bits over zero padding.
  storeBE64(dst, acc);
}

// Sixteen output bytes of a 254-bit word whose data is lifted by kShift bits
// (1 to 7) within its bytes: byte i is (in[i] << kShift) | (in[i + 1] >> (8 -
// kShift)). Computed on 16-bit little-endian lanes (a compiler vector, SSE2
// on x86-64, NEON on arm64): a lane shift moves each byte's spilled bits into
// its neighbour, and a mask drops them.
using Lanes = uint16_t __attribute__((vector_size(16)));

template <unsigned kShift>
[[gnu::always_inline]] inline void liftBytes(const uint8_t* in, uint8_t* out) noexcept {
  static_assert(std::endian::native == std::endian::little);
  constexpr auto kHighByte = static_cast<uint16_t>((0xFFu << kShift) & 0xFFu);
  constexpr auto kLowByte = static_cast<uint16_t>(0xFFu >> (8 - kShift));
  constexpr auto kHigh = static_cast<uint16_t>(kHighByte * 0x0101u), kLow = static_cast<uint16_t>(kLowByte * 0x0101u);
  Lanes x, y;
  std::memcpy(&x, in, sizeof x);
  std::memcpy(&y, in + 1, sizeof y);
  const Lanes v = ((x << kShift) & kHigh) | ((y >> (8 - kShift)) & kLow);
  std::memcpy(out, &v, sizeof v);
}

// Packing size 254: four words (128 bytes) are exactly 127 bytes. Output bit
// o of word k is input bit o + 2k + 2, so bytes 0-30 are word 0's bytes
// lifted by 2, bytes 32-62 word 1's by 4, bytes 64-94 word 2's by 6 and
// bytes 96-126 word 3's bytes 1-31 as they are; bytes 31, 63 and 95 join the
// end of one word to the start of the next, past its 2 unused bits. Each
// lifted run is two 16-byte groups; the last one's sixteenth byte is then
// set to the joining byte. The remaining words go through unpackWordsOf.
void unpackWords254(const uint8_t* src, size_t nbWords, uint8_t* dst) noexcept {
  constexpr size_t kWordBytes = 32, kQuadOut = 127;
  size_t w = 0;
  for (; w + 4 <= nbWords; w += 4, src += 4 * kWordBytes, dst += kQuadOut) {
    liftBytes<2>(src, dst);
    liftBytes<2>(src + 16, dst + 16);
    dst[31] = static_cast<uint8_t>((src[31] << 2) | ((src[32] >> 4) & 0x03));
    liftBytes<4>(src + 32, dst + 32);
    liftBytes<4>(src + 48, dst + 48);
    dst[63] = static_cast<uint8_t>((src[63] << 4) | ((src[64] >> 2) & 0x0F));
    liftBytes<6>(src + 64, dst + 64);
    liftBytes<6>(src + 80, dst + 80);
    dst[95] = static_cast<uint8_t>((src[95] << 6) | (src[96] & 0x3F));
    uint8_t block[16];
    std::memcpy(block, src + 97, 16);
    std::memcpy(dst + 96, block, 16);
    std::memcpy(block, src + 112, 16);
    std::memcpy(dst + 111, block, 16);
  }
  unpackWordsOf<kWordBytes / kGroupBytes>(src, nbWords - w, kWordBytes, 62, dst);
}

// 32-byte words (the sizes in use) with the group loop unrolled.
void unpackWords(const uint8_t* src, size_t nbWords, size_t bytesPerElem, unsigned firstBits, uint8_t* dst) noexcept {
  constexpr size_t kWordBytes = 32;
  if (bytesPerElem == kWordBytes && firstBits == 62) {
    unpackWords254(src, nbWords, dst);
  } else if (bytesPerElem == kWordBytes) {
    unpackWordsOf<kWordBytes / kGroupBytes>(src, nbWords, bytesPerElem, firstBits, dst);
  } else {
    unpackWordsOf<0>(src, nbWords, bytesPerElem, firstBits, dst);
  }
}

Error unsupportedSize(int packingSize) { return common::errorf("unsupported packing size {}", packingSize); }

// Settings for a PackAlign call, with the segment list of the stream.
struct Prepared {
  packAlignSettings settings;
  std::vector<ByteView> segments;
  Plan plan;
};

Result<Prepared> prepare(ByteView a, int packingSize, std::span<const PackAlignOption> options);

}  // namespace

void packAlignSettings::initialize(int64_t length, std::span<const Option> options) {
  for (const auto& opt : options) opt(*this);
  int64_t bytes = length;
  for (const auto& in : additionalInput) bytes += static_cast<int64_t>(in.size());
  if (!noTerminalSymbol) ++bytes;
  dataNbBits = std::max<int64_t>(0, 8 * bytes - lastByteNbUnusedBits);
}

PackAlignOption NoTerminalSymbol() {
  return [](packAlignSettings& s) { s.noTerminalSymbol = true; };
}

PackAlignOption WithAdditionalInput(std::span<const ByteView> data) {
  return [views = std::vector<ByteView>(data.begin(), data.end())](packAlignSettings& s) {
    s.additionalInput.insert(s.additionalInput.end(), views.begin(), views.end());
  };
}

PackAlignOption WithAdditionalInput(std::initializer_list<ByteView> data) {
  return WithAdditionalInput(std::span<const ByteView>(data.begin(), data.size()));
}

PackAlignOption WithLastByteNbUnusedBits(uint8_t n) {
  return [n](packAlignSettings& s) { s.lastByteNbUnusedBits = n; };
}

int64_t PackAlignSize(int64_t length0, int packingSize, std::span<const PackAlignOption> options) {
  if (!IsSupportedPackingSize(packingSize)) return -1;
  packAlignSettings s;
  s.initialize(length0, options);
  const int64_t extraBits = (packingSize - s.dataNbBits % packingSize) % packingSize;
  return (s.dataNbBits + extraBits) / packingSize * BytesPerElem(packingSize);
}

namespace {

constexpr std::array<uint8_t, 1> kTerminal = {kTerminalSymbol};

Result<Prepared> prepare(ByteView a, int packingSize, std::span<const PackAlignOption> options) {
  if (!IsSupportedPackingSize(packingSize)) return unsupportedSize(packingSize);
  Prepared p;
  p.settings.initialize(static_cast<int64_t>(a.size()), options);
  if (!p.settings.noTerminalSymbol && p.settings.lastByteNbUnusedBits != 0) {
    return Error("terminal symbols with byte aligned input not yet supported");
  }
  p.segments.reserve(p.settings.additionalInput.size() + 2);
  p.segments.push_back(a);
  p.segments.insert(p.segments.end(), p.settings.additionalInput.begin(), p.settings.additionalInput.end());
  if (!p.settings.noTerminalSymbol) p.segments.push_back(ByteView(kTerminal));
  p.plan = makePlan(p.settings, packingSize);
  return p;
}

// The size self-check: the options applied afresh must give the same size.
Result<int64_t> checkedSize(ByteView a, int packingSize, std::span<const PackAlignOption> options, const Plan& plan) {
  const int64_t size = PackAlignSize(static_cast<int64_t>(a.size()), packingSize, options);
  if (size != plan.nbWords * plan.bytesPerElem) return Error("inconsistent PackAlignSize");
  return size;
}

}  // namespace

Result<int64_t> PackAlign(common::Writer& w, ByteView a, int packingSize, std::span<const PackAlignOption> options) {
  auto prep = prepare(a, packingSize, options);
  if (!prep) return prep.error();
  const Plan& plan = prep->plan;
  StreamBitReader in(prep->segments);
  Bytes chunk(kChunkWords * static_cast<size_t>(plan.bytesPerElem));
  for (int64_t done = 0; done < plan.nbWords;) {
    const size_t words = static_cast<size_t>(std::min<int64_t>(plan.nbWords - done, kChunkWords));
    packWords(in, plan, chunk.data(), words);
    if (Error e = w.write(ByteView(chunk.data(), words * static_cast<size_t>(plan.bytesPerElem)))) {
      return Error::wrap("when writing to w: ", e);
    }
    done += static_cast<int64_t>(words);
  }
  return checkedSize(a, packingSize, options, plan);
}

Result<int64_t> PackAlign(Bytes& out, ByteView a, int packingSize, std::span<const PackAlignOption> options) {
  auto prep = prepare(a, packingSize, options);
  if (!prep) return prep.error();
  const Plan& plan = prep->plan;
  auto size = checkedSize(a, packingSize, options, plan);
  if (!size) return size;
  // `a` or an additional input may be a view into `out` itself; growing out
  // would move them, so such calls pack through a separate buffer.
  const auto overlaps = [&out](ByteView v) {
    return !v.empty() && !out.empty() && v.data() >= out.data() && v.data() < out.data() + out.size();
  };
  if (std::any_of(prep->segments.begin(), prep->segments.end(), overlaps)) {
    Bytes tmp;
    auto r = PackAlign(tmp, a, packingSize, options);
    if (r) out.insert(out.end(), tmp.begin(), tmp.end());
    return r;
  }
  const size_t start = out.size();
  out.resize(start + static_cast<size_t>(*size));
  StreamBitReader in(prep->segments);
  packWords(in, plan, out.data() + start, static_cast<size_t>(plan.nbWords));
  return size;
}

Result<size_t> UnpackAlignInto(ByteView r, int packingSize, bool noTerminalSymbol, Bytes& out) {
  if (!IsSupportedPackingSize(packingSize)) return unsupportedSize(packingSize);
  const size_t bytesPerElem = static_cast<size_t>(BytesPerElem(packingSize));
  if (r.size() % bytesPerElem != 0) {
    return common::errorf("invalid data length; expected multiple of {}", bytesPerElem);
  }
  const size_t nbWords = r.size() / bytesPerElem;
  const unsigned firstBits = static_cast<unsigned>(PackingSizeLastU64(packingSize));
  const size_t outLen = (nbWords * static_cast<size_t>(packingSize) + 7) / 8;
  // Every store writes a whole group, up to kGroupBytes past the data.
  if (out.size() < outLen + kGroupBytes) out.resize(outLen + kGroupBytes);

  unpackWords(r.data(), nbWords, bytesPerElem, firstBits, out.data());

  if (noTerminalSymbol) return outLen;
  size_t end = outLen;
  while (end > 0 && out[end - 1] == 0) --end;
  if (end == 0 || out[end - 1] != kTerminalSymbol) return Error("invalid terminal symbol");
  return end - 1;
}

Result<Bytes> UnpackAlign(ByteView r, int packingSize, bool noTerminalSymbol) {
  Bytes out;
  auto n = UnpackAlignInto(r, packingSize, noTerminalSymbol, out);
  if (!n) return n.error();
  out.resize(*n);
  return out;
}

}  // namespace packing
