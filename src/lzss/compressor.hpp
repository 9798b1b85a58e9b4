// SPDX-License-Identifier: Apache-2.0
// Incremental LZSS compressor over a preset dictionary.
//
// The compressor keeps all input since the last Reset (`inBuf`) and the
// stream so far (`outBuf`: 3-byte header, then the bit stream). Each Write
// appends a piece, brings the input index (suffixarray::InputIndex, kept
// exact across writes) up to the whole input and encodes only the new bytes;
// back references may reach all earlier input and the dictionary. The bit stream continues at the exact bit where the
// previous write's last symbol ended: the last byte is taken back off `outBuf`, its `nbSkippedBits` padding bits
// dropped, and the writer resumes there. So after every call `outBuf` is a complete stream of all input.
//
// The last Write can be undone (Revert); the stream can be switched to its raw
// form when compression does not pay (ConsiderBypassing); CompressedSize256k
// prices a standalone piece without touching the stream (a short piece by
// replaying the parse over match lengths from hash chains or suffix automata;
// a dictionary of up to kReplayMaxDict bytes gets its automaton on the first
// estimate).
//
// Recompress and RestorePrefix are Reset followed by one Write of all input,
// and of its first bytes, without their cost. Recompress parses the whole
// input in one pass with the index it already has. RestorePrefix(x) after it
// gives the state of Reset + Write(x) for x the input before the last Write:
// the one-pass parses of x and of x·y take the same decisions at every
// position up to the safe point of x (safeAfter in the .cpp: safePoint of
// parse_rules.hpp, or closer to the end of x when no match can run into its
// last bytes), so the stream of x is the recompressed stream cut at the
// first parse step past that point, continued over the rest of x.
//
// The length of the one-pass stream without its parse: each write also parses
// the crossing from the write before (from that write's first step past its
// safe point until it lands on a step of the new write; a few symbols). The
// one-pass parse of all input is then the writes' steps inside their safe
// parts joined by those crossings, as far as each crossing lands inside the
// safe part of its write (or in the last write), and RecompressedLen adds
// up their bits from the recorded steps; a crossing not recorded (one that
// did not land within a few dozen steps, or whose ranks had gone stale) it
// parses itself. The raw form keeps the record of the input it was entered
// with: the bytes written raw after it make one more write without steps,
// which that parse covers.
//
// Threads: one thread drives Write/Reset/Revert/ConsiderBypassing and the
// accessors. CompressedSize256k may run concurrently from other threads: it
// reads only the dictionary and its index (fixed after construction) and the
// raw-form flag (atomic); everything else it uses is its own, per call.
//
// Parallel parse: with a ParallelFor of more than one thread (SetParallel),
// Write cuts a long new piece into one range per thread and parses every
// range at once, each from the range's first position and through windows
// of its own over the (then read-only) input index, into a stream of its
// own. A parse step depends on its position alone, so once the true parse
// lands on a step of a range's parse the two go on alike: the true parse
// copies that range's bits from there, and parses for itself only where it
// has not yet met the range's steps.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/bitio.hpp"
#include "common/error.hpp"
#include "common/io.hpp"
#include "lzss/automaton.hpp"
#include "lzss/parse_rules.hpp"
#include "lzss/stream.hpp"
#include "suffixarray/input_index.hpp"
#include "suffixarray/suffixarray.hpp"

namespace lzss {

// Longest augmented dictionary and longest input since Reset.
inline constexpr int kMaxDictSize = 4194304;
inline constexpr int kMaxInputSize = 4194304;
// Longest piece CompressedSize256k prices.
inline constexpr int kMaxEstimateSize = 262144;
// Longest dictionary whose automaton the compressor keeps for pricing pieces
// (about 25 bytes per dictionary byte).
inline constexpr size_t kReplayMaxDict = 262144;
static_assert(kReplayMaxDict <= kMaxAutomatonText, "the dictionary's automaton packs states in 24 bits");

struct Trace;
struct DictSide;

// Runs job(i) for every i in [0, count) on up to `threads` threads (the
// caller's among them) and returns when all are done.
struct ParallelFor {
  int threads = 1;
  std::function<void(size_t count, const std::function<void(size_t)>& job)> run;
};

// Shortest new piece Write parses on several threads: a 6 KiB block payload
// takes about a millisecond on one, as long as waking the other threads can.
inline constexpr size_t kParallelMinPiece = 4096;

class Compressor {
 public:
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  // Appends d and extends the stream; returns len(d). A refused write (input
  // over kMaxInputSize) changes nothing and leaves Revert restoring exactly
  // the state before it.
  common::Result<int> Write(common::ByteView d);
  // Empties the input and restarts the stream (compressing form).
  void Reset();
  // Undoes the last Write; "cannot revert twice in a row" otherwise.
  common::Error Revert();
  // Switches to the raw form when the stream is longer than input + header.
  bool ConsiderBypassing();
  // Whether the stream is in the raw form (safe to read beside a Write).
  [[nodiscard]] bool Bypassing() const noexcept { return noCompression_.load(); }
  // What the caller knows of a piece to price: the hash-chain replay pays on
  // pieces with few long repeats (transaction entries) at any length, while
  // on long pieces of many repeats (block payloads, arbitrary data) it gives
  // up after a part of the work.
  enum class Repeats { Unknown, Few };
  // Bytes a stream of d alone would take (header included). The parse is
  // replayed over match lengths (size_estimate.hpp) for pieces of up to 16 KiB,
  // and for longer ones with Repeats::Few; the compression pass prices the
  // rest. The answer is the same either way.
  [[nodiscard]] common::Result<int> CompressedSize256k(common::ByteView d, Repeats repeats = Repeats::Unknown) const;
  // The same answer, always by the compression pass (the reference the
  // replay is checked against).
  [[nodiscard]] common::Result<int> PlainCompressedSize256k(common::ByteView d) const;

  // Reset, then Write of the whole input (same result and state).
  common::Result<int> Recompress();
  // What Len() would be after Recompress, from the writes' records (see the
  // file comment): the crossings they hold are added up, the ones they lack
  // are parsed here (the splice's parses, counted, not written). Nothing
  // when there is no record (a restore pending, a raw form entered without
  // one) or when those parses would take more than a quarter of a one-pass
  // parse's steps: Recompress then costs about what this would.
  [[nodiscard]] std::optional<int> RecompressedLen();
  // Reset, then Write(prefix) (same result and state); fast right after
  // Recompress when prefix is the input before the last Write.
  common::Result<int> RestorePrefix(common::ByteView prefix);
  // RestorePrefix(prefix) put off, for a caller that may Reset before it
  // needs the result. False (nothing done) when prefix is not the input's
  // own first bytes; true: the compressing form is back at once (the one
  // thing the estimates read) and the rest waits for FinishRestore, which
  // every other mutating call runs first (Reset drops it). Until then Len,
  // Bytes, Written and WrittenBytes still describe the whole input.
  [[nodiscard]] bool DeferRestorePrefix(common::ByteView prefix);
  // Recompress then RestorePrefix(prefix), both put off in the same way
  // (the compressing form is back at once). False (nothing done) when
  // prefix is not the input's own first bytes.
  [[nodiscard]] bool DeferRecompressAndRestore(common::ByteView prefix);
  [[nodiscard]] bool RestorePending() const noexcept { return restorePending_; }
  // Whether the pending restore starts with the put-off Recompress.
  [[nodiscard]] bool RecompressPending() const noexcept { return restorePending_ && recompressFirst_; }
  // The prefix length a pending restore keeps (Written() when none).
  [[nodiscard]] int RestoredWritten() const noexcept {
    return restorePending_ ? static_cast<int>(pendingPrefix_) : Written();
  }
  // Carries out a pending restore (returns Written(); nothing when none
  // is pending). Its errors are RestorePrefix's.
  common::Result<int> FinishRestore();

  // Threads for Write's parse (none, the default: the calling thread only).
  // Recompress, RestorePrefix and the estimates always parse on one.
  void SetParallel(ParallelFor p) { parallel_ = std::move(p); }

  // The input index's rebuild rule (tests and measurements).
  void SetIndexFallback(suffixarray::InputIndex::Fallback f) noexcept { input_.setFallback(f); }

  [[nodiscard]] int Len() const noexcept { return static_cast<int>(outBuf_.size()); }
  [[nodiscard]] common::ByteView Bytes() const noexcept { return outBuf_; }
  [[nodiscard]] int Written() const noexcept { return static_cast<int>(inBuf_.size()); }
  [[nodiscard]] common::ByteView WrittenBytes() const noexcept { return inBuf_; }

 private:
  friend common::Result<std::unique_ptr<Compressor>> NewCompressor(common::ByteView dict);
  Compressor() = default;

  void writeHeader(bool noCompression);
  // The compression pass over the input from `start`, into the stream.
  common::Result<int> compressFrom(int start, Trace* trace);
  // Both search windows of the input index at [start - reach, start), the
  // reach of each reference kind.
  void attachInputWindows(int start);
  // Recompress by splicing: see the .cpp.
  [[nodiscard]] common::Error spliceRecompress();
  // Whether the raw form keeps the compressing form's record of the input
  // it was entered with (the rest of the input was written raw after it).
  [[nodiscard]] bool rawKeepsRecord() const noexcept;
  // Parses the bridge into the last write (see Piece), when the ranks it
  // reads are exact.
  void bridgeLastWrite();
  // RestorePrefix's fast path: whether it applies, its first part (back to
  // the compressing form) and the rest (resume at the cut, parse to the end
  // of the prefix of prefixLen bytes).
  [[nodiscard]] bool canResumeAtCut(common::ByteView prefix) const noexcept;
  // Whether prefix is the input's own first bytes.
  [[nodiscard]] bool isInputPrefix(common::ByteView prefix) const noexcept;
  // The trace's record of one write covering the whole input (after a
  // one-pass parse of it).
  void recordOnePass();
  // Reset, then Write of a copy of bytes (which may lie in the input).
  common::Result<int> rewrite(common::ByteView bytes);
  void leaveRawForCut() noexcept;
  common::Result<int> resumeAtCut(size_t prefixLen);
  // Makes the index cover the whole input.
  void syncIndex();
  // What every pass reads of the dictionary.
  [[nodiscard]] DictSide dictSide() const noexcept;
  // The largest k <= kMaxMatch such that the last k bytes of text occur in
  // the dictionary.
  [[nodiscard]] int dictTail(common::ByteView text) const noexcept;
  // The safe point of the first `end` bytes of the input, whose ell is `ell`.
  [[nodiscard]] int safeAfter(int end, int ell) const noexcept;
  // The compression pass from `start` by ranges parsed on the ParallelFor's
  // threads (see the file comment); same result and stream as compressFrom.
  common::Result<int> compressInRanges(int start, Trace* trace);

  common::Bytes outBuf_;
  common::BitWriter bw_{outBuf_};
  uint8_t nbSkippedBits_ = 0;
  common::Bytes inBuf_;
  int lastOutLen_ = 0;
  uint8_t lastNbSkippedBits_ = 0;
  int lastInLen_ = 0;

  // Index over a prefix of inBuf (all of it in the compressing form).
  suffixarray::InputIndex input_;
  // The parse steps of the stream (position, bit offset), and the writes
  // that made it (end of input, ell of the input then, first step). Valid
  // (traced_) in the compressing form; Recompress splices with them.
 public:
  // 8 bytes: a mainnet blob's trace holds about 130,000 steps, twice over
  // while recompressing. A symbol takes at most kMaxSymbolBits for at least
  // one input byte (parse_rules.hpp), so the bit offset of the largest
  // input's stream fits.
  struct Step {
    int32_t pos;
    uint32_t bits;
  };
  static_assert(uint64_t{kMaxInputSize} * kMaxSymbolBits + 8 * kHeaderSize < uint64_t{1} << 32);
  // A write: the end of the input then, the safe point of that input and
  // the write's first step; and how a one-pass parse crosses into it from
  // the write before: from that write's first step past its safe point
  // (bridgeFrom) to the first step of this write it lands on (resync), in
  // bridgeBits (resync -1: not known).
  struct Piece {
    int end;
    int safe;
    size_t first;
    int bridgeFrom = -1;
    int resync = -1;
    int64_t bridgeBits = 0;
  };

 private:
  std::vector<Step> steps_;
  std::vector<Piece> pieces_;
  bool traced_ = true;
  // Where Recompress's parse passed the point after which a parse of the
  // input before the last Write can differ: position, stream bit offset and
  // index of that step.
  int cutPos_ = -1;
  size_t cutBits_ = 0;
  size_t cutStep_ = 0;
  size_t cutPrefix_ = 0;
  bool cutValid_ = false;
  // A deferred RestorePrefix of the first pendingPrefix_ bytes: resumed at
  // the cut (the stream back in the compressing form, the cut still valid);
  // with restoreByWrite_, by Reset and Write (the raw-form flag is cleared at
  // once, the raw stream stays until then); with recompressFirst_, after a
  // Recompress.
  bool restorePending_ = false;
  bool restoreByWrite_ = false;
  bool recompressFirst_ = false;
  size_t pendingPrefix_ = 0;
  // The compressed stream (with its trace and padding bits) set aside by
  // ConsiderBypassing, for RestorePrefix, and while the raw form lasts for
  // Recompress and RecompressedLen (rawKeepsRecord); also the scratch of a
  // splice.
  common::Bytes setAside_;
  std::vector<Step> asideSteps_;
  std::vector<Piece> asidePieces_;
  uint8_t asideNbSkippedBits_ = 0;
  bool asideTraced_ = false;
  bool setAsideValid_ = false;

  common::Bytes dictData_;
  suffixarray::Index dictIndex_;
  std::vector<int32_t> dictSa_;
  std::vector<int32_t> dictBuckets_;
  // Hashed set of the dictionary's 4-byte substrings (one bit per hash).
  std::vector<uint64_t> dictGrams_;
  unsigned dictGramBits_ = 0;
  int dictReservedIdx_[2] = {-1, -1};  // offsets of 0xFE and 0xFF
  // The dictionary's automaton for the replay, taken by the first estimate
  // that needs it (a maker that only fills blobs never holds it: about 25
  // bytes per dictionary byte) and shared with compressors on the same
  // bytes; never for a dictionary over kReplayMaxDict.
  [[nodiscard]] const DictMatcher* dictMatcher() const;
  mutable std::once_flag dictMatcherOnce_;
  mutable std::shared_ptr<const DictMatcher> dictMatcher_;
  std::atomic<bool> noCompression_{false};

  ParallelFor parallel_;
  // One range of a parallel parse: its windows, stream and steps (kept
  // between writes for their storage).
  struct Range {
    suffixarray::Window shortWindow, dynamicWindow;
    common::Bytes bits;
    std::vector<Step> steps;
    size_t endBits = 0;
    int stoppedAt = -1;
    bool ok = false;
  };
  std::vector<Range> ranges_;
};

// Makes a compressor over AugmentDict(dict); fails with "dict size must be <=
// 4194304" for a longer dictionary.
common::Result<std::unique_ptr<Compressor>> NewCompressor(common::ByteView dict);

}  // namespace lzss
