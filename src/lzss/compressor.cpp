// SPDX-License-Identifier: Apache-2.0
// The compression pass and the compressor's bookkeeping.
//
// The parse itself (runs, reserved bytes, lazy lookahead, answer cache) is
// parse() in parse.hpp; the pass here is its match source: the best
// reference at a position is the longest match (short kind unless the
// dynamic one is at least a byte longer), with minimum length 1 for 0xFE and
// 0xFF, which the augmented dictionary guarantees a source.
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
//
// A parse step at i depends on i alone (parse.hpp): the best references at
// i, i+1 and i+2 are functions of their positions (minimum length from the
// byte, longest from the input left, windows [p - span, p)). So parses
// started at different positions go on alike from the first position both
// step on, which is what the ranges of a parallel Write rely on
// (compressInRanges).
#include "lzss/compressor.hpp"

#include "common/assert.hpp"
#include "lzss/grams.hpp"
#include "lzss/parse.hpp"
#include "lzss/parse_rules.hpp"
#include "lzss/priming.hpp"
#include "lzss/size_estimate.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <fmt/format.h>

namespace lzss {

// What a pass reads of the compressor: the dictionary side, fixed after
// construction.
struct DictSide {
  common::ByteView data;
  const suffixarray::Index* index;
  const int* reservedIdx;  // [0] for 0xFE, [1] for 0xFF
  const uint64_t* grams;   // see grams.hpp
  unsigned gramBits;

  // False when the dictionary cannot hold p[0, len) (len >= kGram): some
  // 4-byte piece of it is not among the dictionary's substrings.
  bool mayHold(const uint8_t* p, size_t len) const noexcept { return gramsMayHold(grams, gramBits, p, len); }
};

// What a pass reports of its parse steps: each step's position and the
// stream's bit length there (appended to `steps`), and it stops before the
// first step (after the one it starts with) where `stop` answers true.
struct Trace {
  std::vector<Compressor::Step>* steps = nullptr;
  const common::BitWriter* bw = nullptr;
  std::function<bool(int)> stop;
  int stoppedAt = -1;
};

namespace {

constexpr size_t kOutReserve = 4194304;
constexpr size_t kInReserve = 524288;
// Largest estimate input whose index is kept per thread between calls.
constexpr size_t kReusedEstimateSize = 16384;
// How many steps the parse of a write boundary takes before it gives up
// landing on one of the write's steps (a run step covers up to 256 bytes).
constexpr int kBridgeSteps = 64;

[[noreturn]] void fatal(const char* msg) {
  std::fputs(msg, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

// One compression pass over d into a sink (a template parameter:
// bitWriterSink or bitCounterWriter, inlined per symbol): the match source
// and symbol sink of parse() (parse.hpp), over the suffix-array indexes.
class compressionPass {
 public:
  compressionPass(common::ByteView d, const suffixarray::Index& dataIndex, suffixarray::Window& shortWindow,
                  suffixarray::Window& dynamicWindow, const DictSide& dict) noexcept
      : d_(d),
        n_(static_cast<int>(d.size())),
        dataIndex_(dataIndex),
        shortWindow_(shortWindow),
        dynamicWindow_(dynamicWindow),
        dict_(dict),
        dictLen_(static_cast<int>(dict.data.size())),
        shortType_(NewShortBackrefType()),
        dynType_(NewDynamicBackrefType(dictLen_)) {}

  // Encodes d[startIndex:]; returns the count of bytes encoded, or the error
  // of a reserved byte out of reach. With a trace, reports the parse steps
  // and may stop early (see Trace).
  template <typename Sink>
  common::Result<int> write(int startIndex, Sink& sink, Trace* trace = nullptr);

 private:
  // parse()'s policy: answers from the pass, symbols into the sink, steps
  // into the trace.
  template <typename Sink>
  struct source {
    using Answer = backref;
    compressionPass& pass;
    Sink& sink;
    Trace* trace;

    [[gnu::always_inline]] bool bestAt(int at, backref& out) {
      out = pass.bestAt(at);
      return true;
    }
    [[nodiscard, gnu::always_inline]] bool stopBefore(int i) const {
      return trace != nullptr && trace->stop && trace->stop(i);
    }
    [[gnu::always_inline]] void step(int i) const {
      if (trace != nullptr && trace->steps != nullptr)
        trace->steps->push_back({i, static_cast<uint32_t>(trace->bw->bitLength())});
    }
    [[gnu::always_inline]] void literal(uint8_t c) { sink.TryWriteByte(c); }
    [[gnu::always_inline]] bool reservedAlone(int i) { return pass.emitReservedAlone(i, sink); }
    // A distance-1 copy: the short kind always saves more at equal length.
    [[gnu::always_inline]] void runCopy(int i, int count) { backref{i - 1, count, pass.shortType_}.writeTo(sink, i); }
    [[gnu::always_inline]] void reference(int i, const backref& b) { b.writeTo(sink, i); }
  };

  // The best reference at `at` (uncached: parse() keeps the answers).
  backref bestAt(int at);
  // inputMatch, when given, receives the match found in the input alone.
  backref findBackRef(int i, const BackrefType& t, int minLength, suffixarray::Match* inputMatch = nullptr);
  template <typename Sink>
  bool emitReservedAlone(int i, Sink& sink);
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
  BackrefType shortType_;
  BackrefType dynType_;
};

template <typename Sink>
common::Result<int> compressionPass::write(int startIndex, Sink& sink, Trace* trace) {
  source<Sink> src{*this, sink, trace};
  const ParseEnd end = parse(d_, startIndex, src);
  switch (end.status) {
    case ParseEnd::Status::Stopped:  // only a trace stops a parse
      if (trace != nullptr) trace->stoppedAt = end.at;
      return end.at - startIndex;
    case ParseEnd::Status::NoSource: return unreachable(end.at);
    case ParseEnd::Status::Done:
    case ParseEnd::Status::GaveUp:  // bestAt never gives up
      break;
  }
  return n_ - startIndex;
}

// The first byte of a run of 0xFE or 0xFF, as a dynamic reference of length
// 1: to its recorded dictionary offset when that is in reach, else to any
// occurrence in reach.
template <typename Sink>
bool compressionPass::emitReservedAlone(int i, Sink& sink) {
  const uint8_t c = d_[static_cast<size_t>(i)];
  const int idx = dict_.reservedIdx[c - kShortDelimiter];
  if (int64_t{i} + dictLen_ - idx <= dynType_.maxAddress) {
    backref{idx, 1, dynType_}.writeTo(sink, i);
    return true;
  }
  const backref b = findBackRef(i, dynType_, 1);
  if (b.length < 0) return false;
  backref{b.address, 1, dynType_}.writeTo(sink, i);
  return true;
}

backref compressionPass::bestAt(int at) {
  const int minLength = canEncodeSymbol(d_[static_cast<size_t>(at)]) ? -1 : 1;
  suffixarray::Match dynInput;
  const backref bDynamic = findBackRef(at, dynType_, minLength, &dynInput);
  // The short window lies inside the dynamic one: when the dynamic input
  // match starts in it, it is also the short kind's answer (same longest
  // length, and no in-window slot sorts before it).
  const backref bShort = dynInput.length >= 0 && dynInput.index >= at - shortType_.maxAddress
                             ? backref{dynInput.index, dynInput.length, shortType_}
                             : findBackRef(at, shortType_, minLength);
  return (bShort.length != -1 && bShort.savings() > bDynamic.savings()) ? bShort : bDynamic;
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
  const suffixarray::Match dm = dict_.index->LookupLongest(s, minLength, maxLength, static_cast<int>(lowest), dictLen_);
  if (dm.length > m.length) return backref{dm.index, dm.length, t};
  return found;
}

}  // namespace

common::Result<std::unique_ptr<Compressor>> NewCompressor(common::ByteView dict) {
  common::Bytes augmented = AugmentDict(dict);
  if (augmented.size() > static_cast<size_t>(kMaxDictSize)) {
    return common::errorf(common::ErrorCode::Dictionary, "dict size must be <= {}", kMaxDictSize);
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
  suffixarray::ComputeBuckets(c->dictIndex_, c->dictBuckets_);
  c->dictIndex_.useBuckets(c->dictBuckets_);
  c->dictGramBits_ = gramBitsFor(c->dictData_.size());
  c->dictGrams_ = gramSetOf(c->dictData_, c->dictGramBits_);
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
  steps_.clear();
  pieces_.clear();
  traced_ = true;
  cutValid_ = false;
  setAsideValid_ = false;
  restorePending_ = false;
  recompressFirst_ = false;
  lastOutLen_ = static_cast<int>(kHeaderSize);
  lastNbSkippedBits_ = 0;
  nbSkippedBits_ = 0;
  lastInLen_ = 0;
}

void Compressor::syncIndex() {
  if (input_.size() != inBuf_.size()) input_.Append(inBuf_);
}

DictSide Compressor::dictSide() const noexcept {
  return {dictData_, &dictIndex_, dictReservedIdx_, dictGrams_.data(), dictGramBits_};
}

int Compressor::dictTail(common::ByteView text) const noexcept {
  // Occurring is closed under taking suffixes: binary search on k.
  int lo = 0, hi = static_cast<int>(std::min(text.size(), static_cast<size_t>(kMaxMatch)));
  const int dictLen = static_cast<int>(dictData_.size());
  while (lo < hi) {
    const int k = lo + (hi - lo + 1) / 2;
    const common::ByteView s = text.last(static_cast<size_t>(k));
    if (dictIndex_.LookupLongest(s, k, k, 0, dictLen).length == k) {
      lo = k;
    } else {
      hi = k - 1;
    }
  }
  return lo;
}

// Safe points. A text x of m bytes, a longer text x·y. safePoint(m, ell)
// bounds the positions whose steps read nothing past x (kParseReach) and
// whose matches compare stable suffixes only. A step at i reads the best
// references at a = i, i + 1, i + 2 and the run from i; with r the larger
// of ell(x) and the longest suffix of x that occurs in the dictionary, and
// a < m - r for each a (i <= m - r - 3):
//   - x[a, m) occurs nowhere else in x and not in the dictionary, so no
//     input or dictionary match from a reaches m: every match ends on a
//     mismatch inside x, or at 256 bytes, in both texts alike (the cap
//     min(256, len - a) binds only at 256);
//   - a run from i cannot reach m either (it would make x[i + 1, m) occur
//     at i, so ell(x) >= m - i - 1 > r);
//   - the window's sources and a lie before m - ell(x): stable suffixes,
//     ordered alike in both texts, so ties go alike.
// So such a step decides in x as in x·y, as safePoint's do.
int Compressor::safeAfter(int end, int ell) const noexcept {
  const int r = std::max(ell, dictTail(common::ByteView(inBuf_).first(static_cast<size_t>(end))));
  return std::max(safePoint(end, ell), end - r - 3);
}

void Compressor::attachInputWindows(int start) {
  const BackrefType shortType = NewShortBackrefType(), dynType = NewDynamicBackrefType(0);
  input_.attachWindows(start, shortType.maxAddress, dynType.maxAddress);
}

common::Result<int> Compressor::compressFrom(int start, Trace* trace) {
  // The parse reads the index of the whole input from `start` on.
  BLOB_ASSERT(input_.size() == inBuf_.size() && start >= 0 && static_cast<size_t>(start) <= inBuf_.size());
  attachInputWindows(start);
  bitWriterSink sink(bw_);
  const DictSide dict = dictSide();
  compressionPass pass(inBuf_, input_.index(), input_.shortWindow(), input_.dynamicWindow(), dict);
  return pass.write(start, sink, trace);
}

common::Result<int> Compressor::Write(common::ByteView d) {
  if (auto r = FinishRestore(); !r.ok()) return r;
  cutValid_ = false;
  setAsideValid_ = false;
  if (inBuf_.size() + d.size() > static_cast<size_t>(kMaxInputSize)) {
    lastOutLen_ = static_cast<int>(outBuf_.size());
    lastNbSkippedBits_ = nbSkippedBits_;
    lastInLen_ = static_cast<int>(inBuf_.size());
    return common::errorf(common::ErrorCode::BlockTooLarge, "input size must be <= {}", kMaxInputSize);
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
    // The raw form has no padding bits: the resumed byte is whole again once
    // the writer hands it back to the buffer.
    bw_.align();
    outBuf_.insert(outBuf_.end(), d.begin(), d.end());
    return static_cast<int>(d.size());
  }

  common::Result<int> n = 0;
  const size_t firstStep = steps_.size();
  if (!d.empty()) {
    syncIndex();
    Trace trace{&steps_, &bw_, {}, -1};
    const bool inRanges = parallel_.threads > 1 && parallel_.run && d.size() >= kParallelMinPiece;
    n = inRanges ? compressInRanges(lastInLen_, traced_ ? &trace : nullptr)
                 : compressFrom(lastInLen_, traced_ ? &trace : nullptr);
  }
  if (n.ok() && !d.empty() && traced_) {
    const int end = static_cast<int>(inBuf_.size());
    pieces_.push_back({end, safeAfter(end, input_.repeatedTail()), firstStep});
    bridgeLastWrite();
  }
  if (!n.ok()) {
    steps_.resize(firstStep);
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

namespace {

// Appends bits [from, to) of a stream (most significant bit first) to w.
void appendBits(common::BitWriter& w, common::ByteView src, size_t from, size_t to) {
  auto bit = [&](size_t k) noexcept { return static_cast<uint64_t>(src[k / 8] >> (7 - k % 8)) & 1; };
  while (from < to && from % 8 != 0) w.writeBits(bit(from++), 1);
  while (to - from >= 32) {
    const uint8_t* p = src.data() + from / 8;
    const uint64_t v = uint64_t{p[0]} << 24 | uint64_t{p[1]} << 16 | uint64_t{p[2]} << 8 | p[3];
    w.writeBits(v, 32);
    from += 32;
  }
  while (to - from >= 8) {
    w.writeBits(src[from / 8], 8);
    from += 8;
  }
  while (from < to) w.writeBits(bit(from++), 1);
}

// Appends the steps [first, last) of another stream, whose bits run from
// first->bits to toBits in src, to w and (unless null) to steps, rebased to
// where w stands.
template <typename It>
void appendSteps(common::BitWriter& w, std::vector<Compressor::Step>* steps, common::ByteView src, It first, It last,
                 size_t toBits) {
  const size_t base = w.bitLength(), fromBits = first->bits;
  if (steps != nullptr) {
    for (It it = first; it != last; ++it)
      steps->push_back({it->pos, static_cast<uint32_t>(it->bits - fromBits + base)});
  }
  appendBits(w, src, fromBits, toBits);
}

// The last position from which a parse over the first p.end bytes decides
// as a parse over all n bytes does.
int safeUpTo(const Compressor::Piece& p, int n) noexcept { return p.end == n ? INT32_MAX : p.safe; }

// The recorded writes as a one-pass parse of all n input bytes reads them:
// which write holds a position, whether a step of that write's safe part
// starts there (the parse can copy from it), and the steps it then copies.
class SpliceView {
 public:
  using StepIt = std::vector<Compressor::Step>::const_iterator;
  // The steps [from, to) are copied: their bits run from from->bits to
  // toBits, and the parse goes on at next.
  struct Copy {
    StepIt from, to;
    size_t toBits;
    int next;
  };

  SpliceView(const std::vector<Compressor::Piece>& pieces, const std::vector<Compressor::Step>& steps, int n,
             size_t endBits) noexcept
      : pieces_(pieces), steps_(steps), n_(n), endBits_(endBits) {}

  [[nodiscard]] size_t pieceOf(int pos) const noexcept {
    return static_cast<size_t>(std::upper_bound(pieces_.begin(), pieces_.end(), pos,
                                                [](int v, const Compressor::Piece& p) { return v < p.end; }) -
                               pieces_.begin());
  }

  [[nodiscard]] bool syncAt(int pos) const noexcept {
    const size_t j = pieceOf(pos);
    if (j >= pieces_.size() || pos > safeUpTo(pieces_[j], n_)) return false;
    const auto [b, e] = stepsOf(j);
    const auto it = std::lower_bound(b, e, pos, byPos);
    return it != e && it->pos == pos;
  }

  // Requires syncAt(pos).
  [[nodiscard]] Copy copyFrom(int pos) const noexcept {
    const size_t j = pieceOf(pos);
    const auto [b, e] = stepsOf(j);
    const auto from = std::lower_bound(b, e, pos, byPos);
    const int safe = safeUpTo(pieces_[j], n_);
    const auto to = std::upper_bound(from, e, safe, [](int v, const Compressor::Step& st) { return v < st.pos; });
    const size_t toBits = to != e ? to->bits : (e != steps_.end() ? e->bits : endBits_);
    return {from, to, toBits, to != e ? to->pos : pieces_[j].end};
  }

 private:
  static bool byPos(const Compressor::Step& st, int v) noexcept { return st.pos < v; }

  [[nodiscard]] std::pair<StepIt, StepIt> stepsOf(size_t j) const noexcept {
    const size_t last = j + 1 < pieces_.size() ? pieces_[j + 1].first : steps_.size();
    return {steps_.begin() + static_cast<std::ptrdiff_t>(pieces_[j].first),
            steps_.begin() + static_cast<std::ptrdiff_t>(last)};
  }

  const std::vector<Compressor::Piece>& pieces_;
  const std::vector<Compressor::Step>& steps_;
  int n_;
  size_t endBits_;
};

}  // namespace

// Range r (of k) of the new bytes [start, n) is [bound(r), bound(r + 1)).
// Each range's parse starts at its first position and stops at its first
// step at or past its end; its steps and bits are its own. The true parse
// then runs from start: at a position where the range holding it has a step,
// it copies that range's bits from there to the range's end; elsewhere it
// parses for itself until it meets a step of that range or leaves it. A
// range whose parse failed (a reserved byte out of reach, no memory) keeps
// no steps, so the true parse meets the failure itself where it gets there.
common::Result<int> Compressor::compressInRanges(int start, Trace* trace) {
  const int n = static_cast<int>(inBuf_.size());
  const size_t k = static_cast<size_t>(parallel_.threads);
  // The windows of the ranges read ranks anywhere in the text: make them
  // exact now, while this thread alone touches the index.
  const std::span<const int32_t> ranks = input_.rank();
  if (ranges_.size() < k) ranges_.resize(k);
  const BackrefType shortType = NewShortBackrefType(), dynType = NewDynamicBackrefType(0);
  const DictSide dict = dictSide();
  const suffixarray::Index& index = input_.index();
  const auto bound = [&](size_t r) noexcept {
    return start +
           static_cast<int>(static_cast<int64_t>(n - start) * static_cast<int64_t>(r) / static_cast<int64_t>(k));
  };
  parallel_.run(k, [&](size_t r) {
    Range& g = ranges_[r];
    g.ok = false;
    g.steps.clear();
    g.bits.clear();
    const int from = bound(r), to = bound(r + 1);
    if (from >= to) return;
    try {
      g.shortWindow.attachRanked(index, ranks, from - shortType.maxAddress, from);
      g.dynamicWindow.attachRanked(index, ranks, from - dynType.maxAddress, from);
      common::BitWriter w(g.bits);
      bitWriterSink sink(w);
      compressionPass pass(inBuf_, index, g.shortWindow, g.dynamicWindow, dict);
      Trace t{&g.steps, &w, [to](int i) noexcept { return i >= to; }, -1};
      if (!pass.write(from, sink, &t).ok()) return;
      g.endBits = w.bitLength();
      g.stoppedAt = t.stoppedAt >= 0 ? t.stoppedAt : n;
      w.align();
      g.ok = !w.error();
    } catch (...) {
      g.ok = false;
    }
  });

  // The step of range r at pos, or nullptr.
  const auto stepOf = [&](size_t r, int pos) noexcept -> const Step* {
    const Range& g = ranges_[r];
    if (!g.ok) return nullptr;
    const auto it =
        std::lower_bound(g.steps.begin(), g.steps.end(), pos, [](const Step& st, int v) { return st.pos < v; });
    return it != g.steps.end() && it->pos == pos ? &*it : nullptr;
  };
  input_.attachWindows(start, shortType.maxAddress, dynType.maxAddress);
  bitWriterSink sink(bw_);
  compressionPass pass(inBuf_, index, input_.shortWindow(), input_.dynamicWindow(), dict);
  std::vector<Step>* steps = trace != nullptr ? trace->steps : nullptr;
  size_t r = 0;
  int pos = start;
  while (pos < n) {
    while (r + 1 < k && bound(r + 1) <= pos) ++r;
    const Range& g = ranges_[r];
    if (const Step* at = stepOf(r, pos)) {
      appendSteps(bw_, steps, g.bits, g.steps.begin() + (at - g.steps.data()), g.steps.end(), g.endBits);
      pos = g.stoppedAt;
      continue;
    }
    const int to = bound(r + 1);
    Trace t{steps, &bw_, [&, r, to](int i) noexcept { return i >= to || stepOf(r, i) != nullptr; }, -1};
    if (auto res = pass.write(pos, sink, &t); !res.ok()) return res.error();
    pos = t.stoppedAt >= 0 ? t.stoppedAt : n;
  }
  return n - start;
}

// The one-pass parse of all input equals each write's parse wherever the
// write's text decided as the whole text does (see the file comment of the
// header): there the write's bits are copied, step for step; elsewhere the
// parse runs, until it reaches a step of a write inside that write's safe
// part.
common::Error Compressor::spliceRecompress() {
  const int n = static_cast<int>(inBuf_.size());
  const size_t oldEnd = outBuf_.size() * 8 - nbSkippedBits_;
  const common::ByteView old = outBuf_;
  setAside_.clear();
  {
    common::VectorWriter hw(setAside_);
    if (Header{kVersion, false}.WriteTo(hw).err) fatal("lzss: cannot write the stream header");
  }
  common::BitWriter nbw(setAside_);
  asideSteps_.clear();
  std::vector<Step>& nd = asideSteps_;

  const SpliceView view(pieces_, steps_, n, oldEnd);
  const auto syncAt = [&view](int pos) noexcept { return view.syncAt(pos); };

  attachInputWindows(0);
  bitWriterSink sink(nbw);
  const DictSide dict = dictSide();
  int pos = 0;
  while (pos < n) {
    if (view.syncAt(pos)) {
      const auto c = view.copyFrom(pos);
      appendSteps(nbw, &nd, old, c.from, c.to, c.toBits);
      pos = c.next;
      continue;
    }
    compressionPass pass(inBuf_, input_.index(), input_.shortWindow(), input_.dynamicWindow(), dict);
    Trace trace{&nd, &nbw, syncAt, -1};
    // A reserved byte out of reach fails this parse as it fails a plain one.
    if (auto r = pass.write(pos, sink, &trace); !r.ok()) return r.error();
    pos = trace.stoppedAt >= 0 ? trace.stoppedAt : n;
  }
  nbSkippedBits_ = static_cast<uint8_t>(nbw.align());
  std::swap(outBuf_, setAside_);
  std::swap(steps_, asideSteps_);
  bw_ = common::BitWriter(outBuf_);
  return {};
}

void Compressor::bridgeLastWrite() {
  if (pieces_.size() < 2) return;
  const Piece& p = pieces_[pieces_.size() - 2];
  Piece& q = pieces_.back();
  const auto byPos = [](int v, const Step& st) { return v < st.pos; };
  const auto b = steps_.begin() + static_cast<std::ptrdiff_t>(p.first);
  const auto e = steps_.begin() + static_cast<std::ptrdiff_t>(q.first);
  const auto exit = std::upper_bound(b, e, p.safe, byPos);
  const int from = exit != e ? exit->pos : p.end;
  if (from == p.end) {
    // q's first step is there.
    q.bridgeFrom = q.resync = p.end;
    q.bridgeBits = 0;
    return;
  }
  // The windows go back to [from - span, from): ranks read from there on.
  const BackrefType shortType = NewShortBackrefType(), dynType = NewDynamicBackrefType(0);
  if (inBuf_.size() > static_cast<size_t>(dynType.maxAddress) ||
      input_.exactFrom() > static_cast<size_t>(std::max(0, from - shortType.maxAddress)))
    return;
  const auto qb = steps_.begin() + static_cast<std::ptrdiff_t>(q.first);
  const auto isStepOfQ = [&](int pos) noexcept {
    if (pos < p.end) return false;
    const auto it = std::lower_bound(qb, steps_.end(), pos, [](const Step& st, int v) { return st.pos < v; });
    return it != steps_.end() && it->pos == pos;
  };
  // A parse out of step with q's for long (periodic content) is given up:
  // it could cost as much as the write.
  int steps = 0;
  bitCounterWriter counter;
  compressionPass pass(inBuf_, input_.index(), input_.shortWindow(), input_.dynamicWindow(), dictSide());
  Trace trace{nullptr, nullptr, [&](int pos) noexcept { return ++steps > kBridgeSteps || isStepOfQ(pos); }, -1};
  if (!pass.write(from, counter, &trace).ok() || trace.stoppedAt < 0 || !isStepOfQ(trace.stoppedAt)) return;
  q.bridgeFrom = from;
  q.resync = trace.stoppedAt;
  q.bridgeBits = counter.nbBits();
}

// The record set aside when the raw form was entered describes the parse of
// the input then, input[0, e) with e the end of its last write. The stream
// is untraced only in the raw form, whose writes only append, so input[0, e)
// is still the input's prefix. A write's safe part decides as in any longer
// text (safeAfter), so the record holds for the whole input as the
// compressing form's does, with one difference: its last write is no longer
// the last, so only its safe part is copied, and the rest from that write's
// first step past its safe point to the end is one gap the splice parses.
bool Compressor::rawKeepsRecord() const noexcept {
  return !traced_ && asideTraced_ && !asidePieces_.empty() &&
         asidePieces_.back().end <= static_cast<int>(inBuf_.size());
}

// The splice of spliceRecompress, walked over the records: the same copies
// of steps, and for each gap the recorded bridge starting there (when it
// lands where the splice's parse would stop) or else that parse itself,
// into a bit counter. Such a parse is the splice's: it starts at the same
// position, each step depends on its position alone (the windows hold
// [p - span, p) at p whether they were attached there or slid forward from
// an earlier gap, here as in the splice), so it takes the same steps, stops
// at the same first step the splice copies from (the same stop rule), and
// counts the bits of the symbols the splice writes. So the sum is the bit
// length of the stream Recompress makes.
std::optional<int> Compressor::RecompressedLen() {
  if (restorePending_ || inBuf_.empty()) return std::nullopt;
  const int n = static_cast<int>(inBuf_.size());
  // In the raw form the record is the one set aside with the compressed
  // stream, and the bytes after its last write are one gap.
  const bool raw = !traced_;
  if (raw ? !rawKeepsRecord() : pieces_.empty() || pieces_.back().end != n) return std::nullopt;
  const std::vector<Piece>& pieces = raw ? asidePieces_ : pieces_;
  const std::vector<Step>& steps = raw ? asideSteps_ : steps_;
  const size_t endBits = raw ? setAside_.size() * 8 - asideNbSkippedBits_ : outBuf_.size() * 8 - nbSkippedBits_;
  const SpliceView view(pieces, steps, n, endBits);
  const auto syncAt = [&view](int pos) noexcept { return view.syncAt(pos); };
  // A one-pass parse takes at most as many steps as the writes took plus a
  // step per byte written raw. When the answer fits, Recompress parses the
  // same gaps again: past a quarter of that (half in the raw form, where
  // the plain Recompress parses everything), answering costs too much.
  const int64_t budget = (static_cast<int64_t>(steps.size()) + (n - pieces.back().end)) / (raw ? 2 : 4) + kBridgeSteps;
  int64_t parsed = 0;
  bool attached = false;
  int64_t bits = 0;
  int pos = 0;
  while (pos < n) {
    if (view.syncAt(pos)) {
      const auto c = view.copyFrom(pos);
      bits += static_cast<int64_t>(c.toBits) - static_cast<int64_t>(c.from->bits);
      pos = c.next;
      continue;
    }
    // The splice parses from here until a step it can copy: a bridge that
    // starts here and lands on such a step stands for that parse. Its steps
    // lie before resync, inside the safe part of its write (or in the last
    // write), so they are the one-pass parse's.
    const size_t j = view.pieceOf(pos);
    const Piece* bridge = nullptr;
    for (size_t k = j; k <= j + 1 && k < pieces.size(); ++k) {
      if (pieces[k].bridgeFrom == pos && pieces[k].resync >= 0) bridge = &pieces[k];
    }
    if (bridge != nullptr && bridge->resync != pos && view.syncAt(bridge->resync)) {
      bits += bridge->bridgeBits;
      pos = bridge->resync;
      continue;
    }
    if (!attached) {
      syncIndex();
      attachInputWindows(pos);
      attached = true;
    }
    bool over = false;
    bitCounterWriter counter;
    compressionPass pass(inBuf_, input_.index(), input_.shortWindow(), input_.dynamicWindow(), dictSide());
    Trace trace{nullptr, nullptr,
                [&](int at) noexcept {
                  if (syncAt(at)) return true;
                  over = ++parsed > budget;
                  return over;
                },
                -1};
    // A reserved byte out of reach is Recompress's to report.
    if (!pass.write(pos, counter, &trace).ok() || over) return std::nullopt;
    bits += counter.nbBits();
    pos = trace.stoppedAt >= 0 ? trace.stoppedAt : n;
  }
  return static_cast<int>(kHeaderSize + static_cast<size_t>((bits + 7) / 8));
}

common::Result<int> Compressor::Recompress() {
  if (auto r = FinishRestore(); !r.ok()) return r;
  // The index's last update is the last Write's; its undo record tells where
  // a parse of the input before that write stops agreeing with this one.
  const size_t prevLen = lastInLen_ > 0 ? static_cast<size_t>(lastInLen_) : 0;
  const bool compressing = !noCompression_.load(std::memory_order_relaxed);
  const bool wasCompressing = compressing && input_.size() == inBuf_.size();
  // The raw form's record back in place: the splice parses the bytes
  // written raw after its last write as a gap, like a write without steps.
  const bool fromRecord = rawKeepsRecord();
  if (fromRecord) {
    std::swap(outBuf_, setAside_);
    std::swap(steps_, asideSteps_);
    std::swap(pieces_, asidePieces_);
    nbSkippedBits_ = asideNbSkippedBits_;
    traced_ = true;
    asideTraced_ = false;
  }
  const bool splice = fromRecord || (compressing && traced_ && !pieces_.empty() &&
                                     pieces_.back().end == static_cast<int>(inBuf_.size()));
  cutValid_ = false;
  setAsideValid_ = false;
  noCompression_.store(false);
  lastOutLen_ = static_cast<int>(kHeaderSize);
  lastNbSkippedBits_ = 0;
  lastInLen_ = 0;
  if (inBuf_.empty()) {
    writeHeader(false);
    nbSkippedBits_ = 0;
    steps_.clear();
    pieces_.clear();
    traced_ = true;
    return 0;
  }
  syncIndex();
  common::Error failed;
  if (splice) {
    failed = spliceRecompress();
  } else {
    writeHeader(false);
    nbSkippedBits_ = 0;
    steps_.clear();
    Trace trace{&steps_, &bw_, {}, -1};
    auto n = compressFrom(0, &trace);
    if (!n.ok()) failed = n.error();
    if (!failed && bw_.error()) return bw_.error();
    if (!failed) nbSkippedBits_ = static_cast<uint8_t>(bw_.align());
  }
  if (failed) {
    // As a failed Write after Reset: header only, no input.
    Reset();
    return failed;
  }
  recordOnePass();
  traced_ = true;
  if (wasCompressing && prevLen > 0 && input_.undoLength() == prevLen) {
    const int m = static_cast<int>(prevLen);
    const int after = safeAfter(m, input_.undoRepeatedTail());
    const auto it =
        std::upper_bound(steps_.begin(), steps_.end(), after, [](int v, const Step& st) { return v < st.pos; });
    if (it != steps_.end()) {
      cutValid_ = true;
      cutPos_ = it->pos;
      cutBits_ = it->bits;
      cutStep_ = static_cast<size_t>(it - steps_.begin());
      cutPrefix_ = prevLen;
    }
  }
  return static_cast<int>(inBuf_.size());
}

bool Compressor::isInputPrefix(common::ByteView prefix) const noexcept {
  return prefix.size() <= inBuf_.size() && std::equal(prefix.begin(), prefix.end(), inBuf_.begin());
}

void Compressor::recordOnePass() {
  const int end = static_cast<int>(inBuf_.size());
  pieces_.assign(1, Piece{end, safeAfter(end, input_.repeatedTail()), 0});
}

common::Result<int> Compressor::rewrite(common::ByteView bytes) {
  // Reset empties the input that bytes may point into.
  const common::Bytes copy(bytes.begin(), bytes.end());
  Reset();
  return Write(copy);
}

bool Compressor::canResumeAtCut(common::ByteView prefix) const noexcept {
  return cutValid_ && prefix.size() == cutPrefix_ && inBuf_.size() > prefix.size() && input_.size() == inBuf_.size() &&
         input_.undoLength() == prefix.size() && (!noCompression_.load(std::memory_order_relaxed) || setAsideValid_) &&
         isInputPrefix(prefix);
}

void Compressor::leaveRawForCut() noexcept {
  if (noCompression_.load(std::memory_order_relaxed)) {
    std::swap(outBuf_, setAside_);
    std::swap(steps_, asideSteps_);
    std::swap(pieces_, asidePieces_);
    traced_ = asideTraced_;
    noCompression_.store(false);
    bw_ = common::BitWriter(outBuf_);
  }
  setAsideValid_ = false;
}

common::Result<int> Compressor::RestorePrefix(common::ByteView prefix) {
  if (auto r = FinishRestore(); !r.ok()) return r;
  if (!canResumeAtCut(prefix)) return rewrite(prefix);
  leaveRawForCut();
  return resumeAtCut(prefix.size());
}

bool Compressor::DeferRestorePrefix(common::ByteView prefix) {
  if (restorePending_) return false;
  if (canResumeAtCut(prefix)) {
    leaveRawForCut();
    restoreByWrite_ = false;
  } else {
    // Reset + Write of the input's own first bytes, later.
    if (!isInputPrefix(prefix)) return false;
    noCompression_.store(false);
    restoreByWrite_ = true;
  }
  recompressFirst_ = false;
  pendingPrefix_ = prefix.size();
  restorePending_ = true;
  return true;
}

bool Compressor::DeferRecompressAndRestore(common::ByteView prefix) {
  if (restorePending_ || !isInputPrefix(prefix)) return false;
  // The restore ends in the compressing form (Reset + Write(prefix)); the
  // estimates read the form at once, as after DeferRestorePrefix.
  noCompression_.store(false);
  recompressFirst_ = true;
  pendingPrefix_ = prefix.size();
  restorePending_ = true;
  return true;
}

common::Result<int> Compressor::FinishRestore() {
  if (!restorePending_) return Written();
  restorePending_ = false;
  if (recompressFirst_) {
    recompressFirst_ = false;
    // The recompression only gives RestorePrefix a cut to resume from; the
    // empty prefix has none (Reset and an empty Write whatever came before).
    if (pendingPrefix_ > 0) {
      if (auto r = Recompress(); !r.ok()) return r;
    }
    // The input is unchanged: its first bytes are the prefix.
    return RestorePrefix(common::ByteView(inBuf_).first(pendingPrefix_));
  }
  if (!restoreByWrite_) return resumeAtCut(pendingPrefix_);
  return rewrite(common::ByteView(inBuf_).first(pendingPrefix_));
}

common::Result<int> Compressor::resumeAtCut(size_t prefixLen) {
  cutValid_ = false;
  steps_.resize(cutStep_);
  // The recompressed stream up to the cut, the writer resumed at its bit.
  const size_t bytes = cutBits_ / 8, rem = cutBits_ % 8;
  outBuf_.resize(bytes + (rem != 0 ? 1 : 0));
  bw_ = common::BitWriter(outBuf_);
  if (rem != 0) {
    const uint8_t last = outBuf_.back();
    outBuf_.pop_back();
    bw_.writeBits(static_cast<uint64_t>(last >> (8 - rem)), static_cast<unsigned>(rem));
  }
  inBuf_.resize(prefixLen);
  if (!input_.Revert(inBuf_)) input_.Clear();
  syncIndex();
  lastOutLen_ = static_cast<int>(kHeaderSize);
  lastNbSkippedBits_ = 0;
  lastInLen_ = 0;
  Trace trace{&steps_, &bw_, {}, -1};
  auto n = compressFrom(cutPos_, &trace);
  if (!n.ok()) {
    writeHeader(false);
    nbSkippedBits_ = 0;
    inBuf_.clear();
    input_.Clear();
    steps_.clear();
    pieces_.clear();
    traced_ = true;
    return n.error();
  }
  if (bw_.error()) return bw_.error();
  nbSkippedBits_ = static_cast<uint8_t>(bw_.align());
  recordOnePass();
  traced_ = true;
  return static_cast<int>(inBuf_.size());
}

common::Error Compressor::Revert() {
  if (auto r = FinishRestore(); !r.ok()) return r.error();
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
    // Reset + Write of what is left, then the form chosen again. Recompress
    // splices from the raw form's record when it still covers a prefix (the
    // undone write came after it): the same stream and state.
    if (rawKeepsRecord()) {
      if (auto r = Recompress(); !r.ok()) return r.error();
    } else if (auto r = rewrite(inBuf_); !r.ok()) {
      return r.error();
    }
    ConsiderBypassing();
    return {};
  }
  outBuf_.resize(static_cast<size_t>(lastOutLen_));
  nbSkippedBits_ = lastNbSkippedBits_;
  if (!pieces_.empty() && pieces_.back().end > static_cast<int>(inBuf_.size())) {
    steps_.resize(pieces_.back().first);
    pieces_.pop_back();
  }
  return {};
}

bool Compressor::ConsiderBypassing() {
  // A failed restore leaves the empty stream, which is never longer.
  (void)FinishRestore();
  if (outBuf_.size() <= inBuf_.size() + kHeaderSize) return false;
  noCompression_.store(true);
  asideNbSkippedBits_ = nbSkippedBits_;
  nbSkippedBits_ = 0;
  // Keep the compressed stream and its record: RestorePrefix may resume it,
  // and Recompress and RecompressedLen splice from the record.
  setAsideValid_ = cutValid_;
  std::swap(outBuf_, setAside_);
  std::swap(steps_, asideSteps_);
  std::swap(pieces_, asidePieces_);
  asideTraced_ = traced_;
  steps_.clear();
  pieces_.clear();
  traced_ = false;
  writeHeader(true);
  outBuf_.insert(outBuf_.end(), inBuf_.begin(), inBuf_.end());
  return true;
}

namespace {

// Per-thread scratch of the replay, kept between calls: it grows with the
// longest piece priced (about 12 bytes per byte for the chains, up to
// kMaxEstimateSize; about 60 per byte for the automaton, up to
// kReplayMaxInput) plus 512 KiB of reserved-piece table.
struct ReplayScratch {
  ChainMatcher chains;
  SuffixAutomaton automaton;
  std::vector<uint16_t> prev;
  std::vector<int32_t> ends;
};

}  // namespace

const DictMatcher* Compressor::dictMatcher() const {
  if (dictData_.size() > kReplayMaxDict) return nullptr;
  std::call_once(dictMatcherOnce_, [this] { dictMatcher_ = SharedDictMatcher(dictData_); });
  return dictMatcher_.get();
}

common::Result<int> Compressor::CompressedSize256k(common::ByteView d, Repeats repeats) const {
  if (noCompression_.load()) return static_cast<int>(d.size() + kHeaderSize);
  const size_t n = d.size();
  const size_t longest = repeats == Repeats::Few ? static_cast<size_t>(kMaxEstimateSize) : kReplayMaxInput;
  const DictMatcher* matcher = n <= longest && dictData_.size() + n <= kReplayMaxReach ? dictMatcher() : nullptr;
  if (matcher != nullptr) {
    thread_local ReplayScratch scratch;
    Replayed r = EstimateBitsByChains(d, scratch.chains, *matcher);
    if (r.status == Replayed::Status::GaveUp && n <= kReplayMaxInput) {
      // Periodic input: the automaton's lengths, in time linear in n.
      if (scratch.prev.size() < n) scratch.prev.resize(n);
      if (scratch.ends.size() < n + 1) scratch.ends.resize(n + 1);
      PreviousLengths(d, kMaxMatch, scratch.automaton, scratch.prev, scratch.ends);
      r = EstimateBits(d, std::span<const uint16_t>(scratch.prev).first(n), *matcher);
    }
    // Longer periodic input goes to the compression pass, and so does a
    // reserved byte without a source (which the augmented dictionary rules
    // out), for its error.
    if (r.status == Replayed::Status::Bits)
      return static_cast<int>((r.bits + 7) / 8 + static_cast<int64_t>(kHeaderSize));
  }
  return PlainCompressedSize256k(d);
}

common::Result<int> Compressor::PlainCompressedSize256k(common::ByteView d) const {
  if (noCompression_.load()) return static_cast<int>(d.size() + kHeaderSize);
  if (d.size() > static_cast<size_t>(kMaxEstimateSize))
    return common::errorf(common::ErrorCode::BlockTooLarge, "input size must be <= {}", kMaxEstimateSize);
  // Small pieces reuse one index per thread, so that the per-call cost is the
  // parse; estimates may run on several threads at once. Larger ones get
  // their own, freed after the call.
  thread_local suffixarray::InputIndex reused;
  suffixarray::InputIndex own;
  suffixarray::InputIndex& index = d.size() <= kReusedEstimateSize ? reused : own;
  index.Clear();
  index.Append(d);
  index.attachWindows(0, 0, 0);
  suffixarray::Window& shortWindow = index.shortWindow();
  suffixarray::Window& dynamicWindow = index.dynamicWindow();
  bitCounterWriter counter;
  const DictSide dict = dictSide();
  compressionPass pass(d, index.index(), shortWindow, dynamicWindow, dict);
  if (auto r = pass.write(0, counter); !r.ok()) return r.error();
  return static_cast<int>(counter.Len() + static_cast<int64_t>(kHeaderSize));
}

}  // namespace lzss
