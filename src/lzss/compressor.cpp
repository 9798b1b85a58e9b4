// The compression pass and the compressor's bookkeeping.
//
// Parse, per position i of the new bytes:
//   - a run of >= 160 equal bytes (counted up to 256) is sent as its first
//     byte (when the run starts here) and one short reference of distance 1;
//   - otherwise the best reference at i (longest match; short kind unless the
//     dynamic one is at least a byte longer) is compared with the best ones
//     at i+1 and i+2: when deferring by one or two literals saves more than
//     1 or 2 further bits, the literals go first.
// 0xFE and 0xFF are never literals: they always leave as references (minimum
// length 1), which the augmented dictionary guarantees to exist.
//
// Match search goes through the suffix arrays of the input and of the
// dictionary. The input windows (16384 back for the short kind, 2097152 for
// the dynamic kind) are kept as slot windows over the input index, moved
// forward with i, so finding the first in-window occurrence never walks over
// out-of-window slots.
//
// Distances: a dynamic reference into the dictionary at input position i and
// dictionary offset a has distance i + L - a, which must fit in 21 bits. The
// dictionary search is bounded to offsets a >= i + L - 2097152 (no bound in
// effect while dictionary plus input fit in 2097152 bytes). A reserved byte
// with no source in reach fails the write instead of emitting a corrupt
// stream; the write is then undone as if it had been refused.
//
// Dictionary probes are skipped when they cannot beat the input match: a
// longer dictionary match would contain 4-byte pieces of the pattern that a
// hashed set of all 4-byte substrings of the dictionary does not hold.
//
// Every pass keeps its own state (cache, windows, sink), so a size estimate
// can run beside a write.
#include "lzss/compressor.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

namespace lzss {

// The first parse step past `after`: its position and the stream's bit
// length there.
struct Checkpoint {
  int after = 0;
  int pos = -1;
  size_t bits = 0;
};

namespace {

// Runs at least this long take the run path.
constexpr int kMinRunLength = 160;
// Longest match (the length field holds 1..256).
constexpr int kMaxMatch = 256;
constexpr size_t kOutReserve = 4194304;
constexpr size_t kInReserve = 524288;
// A parse step at i reads the input up to i + 2 + kMaxMatch.
constexpr int kParseReach = 2 + 256;

// The hashed set of 4-byte substrings: 2^22 bits.
constexpr unsigned kGramBits = 22;
constexpr size_t kGram = 4;

inline uint32_t gramHash(const uint8_t* p) noexcept {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return (v * 0x9E3779B1u) >> (32 - kGramBits);
}

constexpr bool canEncodeSymbol(uint8_t b) noexcept { return b != kShortDelimiter && b != kDynamicDelimiter; }

[[noreturn]] void fatal(const char* msg) {
  std::fputs(msg, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

// The parser's cache of the last three best references, by position.
struct circularBuffer {
  int k = 0;
  int keys[3] = {-1, -1, -1};
  backref bestBackref[3];

  const backref* best(int at) const noexcept {
    for (int j = 0; j < 3; ++j) {
      if (keys[j] == at) return &bestBackref[j];
    }
    return nullptr;
  }
  void push(const backref& b, int at) noexcept {
    keys[k] = at;
    bestBackref[k] = b;
    k = (k + 1) % 3;
  }
};

circularBuffer newCircularBuffer() noexcept { return {}; }

// What a pass reads of the compressor: the dictionary side, fixed after
// construction.
struct DictSide {
  common::ByteView data;
  const suffixarray::Index* index;
  const int* reservedIdx;  // [0] for 0xFE, [1] for 0xFF
  const uint64_t* grams;   // see gramHash

  // False when the dictionary cannot hold p[0, len) (len >= kGram): some
  // 4-byte piece of it is not among the dictionary's substrings.
  bool mayHold(const uint8_t* p, size_t len) const noexcept {
    auto has = [&](const uint8_t* q) noexcept {
      const uint32_t h = gramHash(q);
      return (grams[h >> 6] >> (h & 63)) & 1;
    };
    for (size_t off = 0; off + kGram <= len; off += kGram) {
      if (!has(p + off)) return false;
    }
    return has(p + len - kGram);
  }
};

// One compression pass over d from startIndex into a sink.
class compressionPass {
 public:
  compressionPass(common::ByteView d, const suffixarray::Index& dataIndex, suffixarray::Window& shortWindow,
                  suffixarray::Window& dynamicWindow, const DictSide& dict, writer& sink) noexcept
      : d_(d),
        n_(static_cast<int>(d.size())),
        dataIndex_(dataIndex),
        shortWindow_(shortWindow),
        dynamicWindow_(dynamicWindow),
        dict_(dict),
        dictLen_(static_cast<int>(dict.data.size())),
        sink_(sink),
        shortType_(NewShortBackrefType()),
        dynType_(NewDynamicBackrefType(dictLen_)),
        cache_(newCircularBuffer()) {}

  // Encodes d[startIndex:]; returns the count of bytes encoded, or the error
  // of a reserved byte out of reach. With cp, records the first parse step
  // that starts past cp->after and the bit length of bw there.
  common::Result<int> write(int startIndex, Checkpoint* cp = nullptr, const common::BitWriter* bw = nullptr);

 private:
  backref bestAt(int at, int64_t& savings);
  // inputMatch, when given, receives the match found in the input alone.
  backref findBackRef(int i, const BackrefType& t, int minLength, suffixarray::Match* inputMatch = nullptr);
  bool emitReservedAlone(int i);
  common::Error unreachable(int i) const {
    return common::errorf(
        "cannot encode byte 0x{:x} at input position {}: no earlier occurrence within {} bytes of dictionary "
        "and input",
        d_[static_cast<size_t>(i)], i, dynType_.maxAddress);
  }

  common::ByteView d_;
  int n_;
  const suffixarray::Index& dataIndex_;
  suffixarray::Window& shortWindow_;
  suffixarray::Window& dynamicWindow_;
  DictSide dict_;
  int dictLen_;
  writer& sink_;
  BackrefType shortType_;
  BackrefType dynType_;
  circularBuffer cache_;
};

common::Result<int> compressionPass::write(int startIndex, Checkpoint* cp, const common::BitWriter* bw) {
  int i = startIndex;
  while (i < n_) {
    if (cp != nullptr && i > cp->after) {
      cp->pos = i;
      cp->bits = bw->bitLength();
      cp = nullptr;
    }
    const uint8_t c = d_[static_cast<size_t>(i)];
    const int runLimit = std::min(n_, i + kMaxMatch);
    int count = 1;
    while (i + count < runLimit && d_[static_cast<size_t>(i + count)] == c) ++count;

    if (count >= kMinRunLength) {
      if (i == 0 || d_[static_cast<size_t>(i - 1)] != c) {
        if (canEncodeSymbol(c)) {
          sink_.TryWriteByte(c);
        } else if (!emitReservedAlone(i)) {
          return unreachable(i);
        }
        ++i;
        --count;
      }
      // A distance-1 copy: the short kind always saves more at equal length.
      backref{i - 1, count, shortType_}.writeTo(sink_, i);
      i += count;
      continue;
    }

    int64_t s = 0;
    const backref b = bestAt(i, s);
    if (!canEncodeSymbol(c)) {
      if (b.length < 0) return unreachable(i);
      b.writeTo(sink_, i);
      i += b.length;
      continue;
    }
    if (s < 0) {
      sink_.TryWriteByte(c);
      ++i;
      continue;
    }
    if (i + 1 < n_) {
      int64_t s1 = 0;
      bestAt(i + 1, s1);
      if (s1 > s + 1) {
        sink_.TryWriteByte(c);
        ++i;
        continue;
      }
    }
    if (i + 2 < n_ && canEncodeSymbol(d_[static_cast<size_t>(i + 1)])) {
      int64_t s2 = 0;
      bestAt(i + 2, s2);
      if (s2 > s + 2) {
        sink_.TryWriteByte(c);
        sink_.TryWriteByte(d_[static_cast<size_t>(i + 1)]);
        i += 2;
        continue;
      }
    }
    b.writeTo(sink_, i);
    i += b.length;
  }
  return n_ - startIndex;
}

// The first byte of a run of 0xFE or 0xFF, as a dynamic reference of length
// 1: to its recorded dictionary offset when that is in reach, else to any
// occurrence in reach.
bool compressionPass::emitReservedAlone(int i) {
  const uint8_t c = d_[static_cast<size_t>(i)];
  const int idx = dict_.reservedIdx[c - kShortDelimiter];
  if (int64_t{i} + dictLen_ - idx <= dynType_.maxAddress) {
    backref{idx, 1, dynType_}.writeTo(sink_, i);
    return true;
  }
  const backref b = findBackRef(i, dynType_, 1);
  if (b.length < 0) return false;
  backref{b.address, 1, dynType_}.writeTo(sink_, i);
  return true;
}

backref compressionPass::bestAt(int at, int64_t& savings) {
  if (const backref* cached = cache_.best(at)) {
    savings = cached->savings();
    return *cached;
  }
  const int minLength = canEncodeSymbol(d_[static_cast<size_t>(at)]) ? -1 : 1;
  suffixarray::Match dynInput;
  const backref bDynamic = findBackRef(at, dynType_, minLength, &dynInput);
  // The short window lies inside the dynamic one: when the dynamic input
  // match starts in it, it is also the short kind's answer (same longest
  // length, and no in-window slot sorts before it).
  const backref bShort = dynInput.length >= 0 && dynInput.index >= at - shortType_.maxAddress
                             ? backref{dynInput.index, dynInput.length, shortType_}
                             : findBackRef(at, shortType_, minLength);
  const backref& result = (bShort.length != -1 && bShort.savings() > bDynamic.savings()) ? bShort : bDynamic;
  cache_.push(result, at);
  savings = result.savings();
  return result;
}

backref compressionPass::findBackRef(int i, const BackrefType& t, int minLength, suffixarray::Match* inputMatch) {
  backref none{-1, -1, t};
  if (minLength == -1) minLength = t.nbBytesBackRef;
  if (n_ < i + minLength) return none;
  const int maxLength = std::min(kMaxMatch, n_ - i);
  const bool isShort = t.Delimiter == kShortDelimiter;
  suffixarray::Window& window = isShort ? shortWindow_ : dynamicWindow_;
  window.moveTo(std::max(0, i - t.maxAddress), i);
  const common::ByteView s = d_.subspan(static_cast<size_t>(i), static_cast<size_t>(maxLength));
  const suffixarray::Match m = dataIndex_.LookupLongestAt(i, minLength, maxLength, window);
  if (inputMatch) *inputMatch = m;
  backref found{m.index, m.length, t};
  if (!isShort) found.address += dictLen_;
  if (m.length >= maxLength || isShort) return found;

  // Only a strictly longer dictionary match can replace the input one.
  const int need = std::max(minLength, m.length + 1);
  if (static_cast<size_t>(need) >= kGram && !dict_.mayHold(s.data(), static_cast<size_t>(need))) return found;

  // Dictionary offsets whose distance fits the field.
  const int64_t lowest = std::max<int64_t>(0, int64_t{i} + dictLen_ - t.maxAddress);
  if (lowest >= dictLen_) return found;
  const suffixarray::Match dm =
      dict_.index->LookupLongest(s, minLength, maxLength, static_cast<int>(lowest), dictLen_);
  if (dm.length > m.length) return backref{dm.index, dm.length, t};
  return found;
}

}  // namespace

common::Result<std::unique_ptr<Compressor>> NewCompressor(common::ByteView dict) {
  common::Bytes augmented = AugmentDict(dict);
  if (augmented.size() > static_cast<size_t>(kMaxDictSize)) {
    return common::errorf("dict size must be <= {}", kMaxDictSize);
  }
  std::unique_ptr<Compressor> c(new Compressor());
  c->dictData_ = std::move(augmented);
  // Offsets of the reserved bytes: each occurrence overwrites, until both are
  // known (the second value found keeps its first occurrence).
  bool seen[2] = {false, false};
  for (size_t k = 0; k < c->dictData_.size() && !(seen[0] && seen[1]); ++k) {
    const uint8_t b = c->dictData_[k];
    if (!canEncodeSymbol(b)) {
      c->dictReservedIdx_[b - kShortDelimiter] = static_cast<int>(k);
      seen[b - kShortDelimiter] = true;
    }
  }
  c->outBuf_.reserve(kOutReserve);
  c->inBuf_.reserve(kInReserve);
  c->dictSa_.assign(c->dictData_.size(), 0);
  c->dictIndex_ = suffixarray::New(c->dictData_, c->dictSa_);
  c->dictBuckets_.resize(suffixarray::kBucketEntries);
  suffixarray::computeBuckets(c->dictIndex_, c->dictBuckets_);
  c->dictIndex_.useBuckets(c->dictBuckets_);
  c->dictGrams_.assign((size_t{1} << kGramBits) / 64, 0);
  for (size_t k = 0; k + kGram <= c->dictData_.size(); ++k) {
    const uint32_t h = gramHash(c->dictData_.data() + k);
    c->dictGrams_[h >> 6] |= uint64_t{1} << (h & 63);
  }
  c->Reset();
  return c;
}

void Compressor::writeHeader(bool noCompression) {
  outBuf_.clear();
  common::VectorWriter w(outBuf_);
  if (Header{kVersion, noCompression}.WriteTo(w).err) fatal("lzss: cannot write the stream header");
  bw_ = common::BitWriter(outBuf_);
}

void Compressor::Reset() {
  noCompression_.store(false);
  writeHeader(false);
  inBuf_.clear();
  input_.Clear();
  cutValid_ = false;
  setAsideValid_ = false;
  lastOutLen_ = static_cast<int>(kHeaderSize);
  lastNbSkippedBits_ = 0;
  nbSkippedBits_ = 0;
  lastInLen_ = 0;
}

void Compressor::syncIndex() {
  if (input_.size() != inBuf_.size()) input_.Append(inBuf_);
}

common::Result<int> Compressor::compressFrom(int start, Checkpoint* cp) {
  const BackrefType shortType = NewShortBackrefType(), dynType = NewDynamicBackrefType(0);
  input_.attachWindows(start, shortType.maxAddress, dynType.maxAddress);
  bitWriterSink sink(bw_);
  const DictSide dict{dictData_, &dictIndex_, dictReservedIdx_, dictGrams_.data()};
  compressionPass pass(inBuf_, input_.index(), input_.shortWindow(), input_.dynamicWindow(), dict, sink);
  return pass.write(start, cp, &bw_);
}

common::Result<int> Compressor::Write(common::ByteView d) {
  cutValid_ = false;
  setAsideValid_ = false;
  if (inBuf_.size() + d.size() > static_cast<size_t>(kMaxInputSize)) {
    lastOutLen_ = static_cast<int>(outBuf_.size());
    lastNbSkippedBits_ = nbSkippedBits_;
    lastInLen_ = static_cast<int>(inBuf_.size());
    return common::errorf("input size must be <= {}", kMaxInputSize);
  }
  lastOutLen_ = static_cast<int>(outBuf_.size());
  // Resume the bit stream where the last symbol ended.
  const uint8_t last = outBuf_.back();
  outBuf_.pop_back();
  bw_ = common::BitWriter(outBuf_);
  bw_.writeBits(static_cast<uint64_t>(last >> nbSkippedBits_), static_cast<unsigned>(8 - nbSkippedBits_));

  lastNbSkippedBits_ = nbSkippedBits_;
  lastInLen_ = static_cast<int>(inBuf_.size());
  inBuf_.insert(inBuf_.end(), d.begin(), d.end());

  if (noCompression_.load(std::memory_order_relaxed)) {
    outBuf_.insert(outBuf_.end(), d.begin(), d.end());
    return static_cast<int>(d.size());
  }

  common::Result<int> n = 0;
  if (!d.empty()) {
    syncIndex();
    n = compressFrom(lastInLen_, nullptr);
  }
  if (!n.ok()) {
    // Undo as for a refused write: stream, input and bit position as before,
    // and a Revert restores this same state.
    outBuf_.resize(static_cast<size_t>(lastOutLen_) - 1);
    outBuf_.push_back(last);
    bw_ = common::BitWriter(outBuf_);
    if (!input_.Revert(inBuf_)) input_.Clear();
    inBuf_.resize(static_cast<size_t>(lastInLen_));
    return n.error();
  }
  if (bw_.error()) return bw_.error();
  nbSkippedBits_ = static_cast<uint8_t>(bw_.align());
  return static_cast<int>(d.size());
}

common::Result<int> Compressor::Recompress() {
  // The index's last update is the last Write's; its undo record tells where
  // a parse of the input before that write stops agreeing with this one.
  const size_t prevLen = lastInLen_ > 0 ? static_cast<size_t>(lastInLen_) : 0;
  const bool wasCompressing = !noCompression_.load(std::memory_order_relaxed) && input_.size() == inBuf_.size();
  cutValid_ = false;
  setAsideValid_ = false;
  noCompression_.store(false);
  writeHeader(false);
  lastOutLen_ = static_cast<int>(kHeaderSize);
  lastNbSkippedBits_ = 0;
  nbSkippedBits_ = 0;
  lastInLen_ = 0;
  if (inBuf_.empty()) return 0;
  syncIndex();

  Checkpoint cp;
  Checkpoint* want = nullptr;
  if (wasCompressing && prevLen > 0 && input_.undoLength() == prevLen) {
    const int m = static_cast<int>(prevLen);
    cp.after = std::min(m - input_.undoRepeatedTail() - 2, m - kParseReach);
    want = &cp;
  }
  auto n = compressFrom(0, want);
  if (!n.ok()) {
    // As a failed Write after Reset: header only, no input.
    writeHeader(false);
    inBuf_.clear();
    input_.Clear();
    return n.error();
  }
  if (bw_.error()) return bw_.error();
  nbSkippedBits_ = static_cast<uint8_t>(bw_.align());
  if (want != nullptr && cp.pos >= 0) {
    cutValid_ = true;
    cutPos_ = cp.pos;
    cutBits_ = cp.bits;
    cutPrefix_ = prevLen;
  }
  return static_cast<int>(inBuf_.size());
}

common::Result<int> Compressor::RestorePrefix(common::ByteView prefix) {
  const bool fast = cutValid_ && prefix.size() == cutPrefix_ && inBuf_.size() > prefix.size() &&
                    input_.size() == inBuf_.size() && input_.undoLength() == prefix.size() &&
                    (!noCompression_.load(std::memory_order_relaxed) || setAsideValid_) &&
                    std::equal(prefix.begin(), prefix.end(), inBuf_.begin());
  if (!fast) {
    const common::Bytes copy(prefix.begin(), prefix.end());
    Reset();
    return Write(copy);
  }
  cutValid_ = false;
  if (noCompression_.load(std::memory_order_relaxed)) {
    std::swap(outBuf_, setAside_);
    noCompression_.store(false);
  }
  setAsideValid_ = false;
  // The recompressed stream up to the cut, the writer resumed at its bit.
  const size_t bytes = cutBits_ / 8, rem = cutBits_ % 8;
  outBuf_.resize(bytes + (rem != 0 ? 1 : 0));
  bw_ = common::BitWriter(outBuf_);
  if (rem != 0) {
    const uint8_t last = outBuf_.back();
    outBuf_.pop_back();
    bw_.writeBits(static_cast<uint64_t>(last >> (8 - rem)), static_cast<unsigned>(rem));
  }
  inBuf_.resize(prefix.size());
  if (!input_.Revert(inBuf_)) input_.Clear();
  syncIndex();
  lastOutLen_ = static_cast<int>(kHeaderSize);
  lastNbSkippedBits_ = 0;
  lastInLen_ = 0;
  auto n = compressFrom(cutPos_, nullptr);
  if (!n.ok()) {
    writeHeader(false);
    nbSkippedBits_ = 0;
    inBuf_.clear();
    input_.Clear();
    return n.error();
  }
  if (bw_.error()) return bw_.error();
  nbSkippedBits_ = static_cast<uint8_t>(bw_.align());
  return static_cast<int>(inBuf_.size());
}

common::Error Compressor::Revert() {
  if (lastInLen_ == -1) return common::Error("cannot revert twice in a row");
  cutValid_ = false;
  setAsideValid_ = false;
  inBuf_.resize(static_cast<size_t>(lastInLen_));
  lastInLen_ = -1;
  // The index keeps covering a prefix of the input.
  if (input_.size() > inBuf_.size()) {
    if (!input_.Revert(inBuf_) || input_.size() > inBuf_.size()) input_.Clear();
  }
  if (noCompression_.load(std::memory_order_relaxed)) {
    const common::Bytes remaining = inBuf_;
    Reset();
    if (auto r = Write(remaining); !r.ok()) return r.error();
    ConsiderBypassing();
    return {};
  }
  outBuf_.resize(static_cast<size_t>(lastOutLen_));
  nbSkippedBits_ = lastNbSkippedBits_;
  return {};
}

bool Compressor::ConsiderBypassing() {
  if (outBuf_.size() <= inBuf_.size() + kHeaderSize) return false;
  noCompression_.store(true);
  nbSkippedBits_ = 0;
  // Keep the compressed stream: RestorePrefix may resume it.
  setAsideValid_ = cutValid_;
  std::swap(outBuf_, setAside_);
  writeHeader(true);
  outBuf_.insert(outBuf_.end(), inBuf_.begin(), inBuf_.end());
  return true;
}

common::Result<int> Compressor::CompressedSize256k(common::ByteView d) const {
  if (noCompression_.load()) return static_cast<int>(d.size() + kHeaderSize);
  if (d.size() > static_cast<size_t>(kMaxEstimateSize)) return common::errorf("input size must be <= {}", kMaxEstimateSize);
  suffixarray::InputIndex index;
  index.Append(d);
  index.attachWindows(0, 0, 0);
  suffixarray::Window& shortWindow = index.shortWindow();
  suffixarray::Window& dynamicWindow = index.dynamicWindow();
  bitCounterWriter counter;
  const DictSide dict{dictData_, &dictIndex_, dictReservedIdx_, dictGrams_.data()};
  compressionPass pass(d, index.index(), shortWindow, dynamicWindow, dict, counter);
  if (auto r = pass.write(0); !r.ok()) return r.error();
  return static_cast<int>(counter.Len() + static_cast<int64_t>(kHeaderSize));
}

}  // namespace lzss
