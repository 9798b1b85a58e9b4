// SPDX-License-Identifier: Apache-2.0
// The compressor's index over its input: suffix array, inverse suffix array
// (ranks) and the two slot windows of the searches, kept exact across appends.
//
// The suffix array of a text is unique, so an update that yields the same
// array gives every query the same answer. Appending Y to X (m = |X|,
// T = X·Y, n = |T|) moves only few suffixes:
//   ell(X) = the largest k < m such that the last k bytes of X also occur at
//   another position of X. A suffix starting before u = m - ell(X) occurs
//   once in X, so it differs from every other suffix of X within X's bytes:
//   those suffixes are *stable*, their order in T is their order in X.
// Only the tail [u, n) is placed:
//   1. S = the old array's entries below u, in order;
//   2. the tail sorted by itself: the suffix array of Z = T[u:n) (the tail
//      suffixes of T are exactly the suffixes of Z);
//   3. for q = n-1 down to u, J(q) = number of stable suffixes smaller than
//      T[q:], by binary search over S. Comparing T[p:] (p in S) with T[q:]
//      reads one byte each: when equal, the rests decide. A rest that is
//      empty (q = n-1) is smallest; the one tail rest of a stable suffix,
//      T[u:] (of p = u - 1), compares with T[q+1:] by their longest common
//      prefix (byte by byte, or from a Z-function over Z); a stable rest
//      T[p+1:] is below T[q+1:] exactly when its rank is below that of
//      S[J(q+1)], the first stable suffix above T[q+1:] (known: the loop
//      runs right to left). Step 3 runs before step 2;
//   4. merge S with the tail in Z order (J is monotone along it);
//   5. ell(T) <= ell(X) + |Y|, and "the last k bytes occur elsewhere" (the
//      next slot after suffix n-k starts with them) is monotone in k: binary
//      search.
// Revert places the same tail again against X: its stable part is the same.
//
// Neighbour steps. Most tail suffixes of repetitive text need no search:
// let p + 1 = S[J(q+1)] (the first stable suffix above T[q+1:]). When T[p]
// = T[q], T[p:] is the first stable suffix above T[q:]: one between them
// would start with T[q] and have a rest strictly between T[q+1:] and T[p+1:],
// which no stable rest is; the only stable suffix with a tail rest,
// T[u-1:], is ruled out when T[u-1] != T[q] or T[u:] < T[q+1:]. Likewise
// with p' + 1 the last stable suffix below T[q+1:] (a few unstable slots
// skipped) when T[p'] = T[q] and not (T[u-1] = T[q] and T[u:] < T[q+1:]):
// T[p':] is the last stable one below T[q:]. Either reads the old rank of p
// (or p'), so an update with many tail suffixes first makes every rank
// exact (one pass).
//
// Cost rule. An update rebuilds from scratch instead when its tail is above
// a fifth of the text (sorting the tail and merging then cost more: bench
// sameTxs96), when its searches (tail suffixes the neighbour steps do not
// place) pass n / log2 n, or, where tail * log2 n > n: when fewer than 28 of
// 32 samples of Y (32 bytes each) occur in X, or as soon as the searches
// pass 64 plus a sixteenth of the neighbour steps (all before anything
// changes: the searches run before the tail is sorted, and the one
// comparison they need between tail suffixes, T[u:] against T[q+1:], is
// made byte by byte until that has cost |tail| bytes, then by the table).
// So an update that places costs
//   O(n) (the merge's pass over the array; one rank pass when tail * log2 n
//        > n / 4) + O(t) (sorting the tail, the Z-function; t = k + |Y|,
//        k = n - |Y| - u) + O(s * log2 n) (s searches, s <= n / log2 n)
//   + O(k * log2 k) byte comparisons (the flip rule below),
// and one that rebuilds O(n) plus what it tried (at most the searches'
// budget, a rank pass and a relabelling). The k suffixes of X after u can
// really change order (see the flip rule: each one that flips passes an
// occurrence of itself), so any index that keeps suffix order does
// Theta(k) work on them.
//
// On block content the tail stays short whatever the transactions hold:
// each payload carries its block's 32-byte hash at offset 6, and no other
// byte of the content can hold it (earlier content predates it, and it
// covers a header that commits to the block's own transactions). A suffix of X that holds the last payload's hash
// therefore occurs once, so ell(X) and k stay below that payload's length
// less 6, and the tail below the last two payloads: a placed update costs
// O(n) plus O((|last payload| + |Y|) * log2 n), and a rebuild happens only
// on a text under five times those two (the index is told one payload per
// Append). Content that repeats whole payloads, hashes included (test and
// bench inputs), is what the periodic rule below is for.
//
// Periodic ends. On periodic input ell(X) is about m - P (P the period), and
// after a long piece that repeats earlier content ell(X) is that piece's
// length, so the tail would be most of T. A tighter bound: for p < q, T[q:]
// and T[p:] compare as X[q:] and X[p:] do unless X[q:m] is a prefix of
// X[p:m] (an occurrence of X[q:m] at p, ending at e = p + m - q < m) that Y
// does not follow (T[q:n] is then no prefix of T[p:n]). Call such an
// occurrence bad:
// with k = the longest suffix of X that has a bad occurrence, the suffixes
// before u = m - k are stable (each pair compares as in X), and steps 1-5
// hold unchanged. Let X end in a run [s, m) of period P, maximal to the left
// (X[s - 1] != X[s - 1 + P]), m - s >= P, and Y continue it (T[i] = T[i - P]
// for i >= m). (A piece that repeats content from P bytes back is such a
// run.) For w = X[m - k, m):
//   - an occurrence of w ending at m - jP (j >= 1) and starting at >= s is
//     good: Y follows it by periodicity. There are c(k) = (m - k - s) / P of
//     them, and each is an occurrence (same bytes one or more periods back);
//   - having a bad occurrence is monotone in k: an occurrence of the last k
//     bytes ending at e holds one of the last k - 1 bytes, which is good only
//     if e = m - jP and the longer one starts at s - 1, which maximality
//     rules out; and above ell(X) there is no other occurrence at all;
//   - the suffixes of X that start with w are the slots from that of X[m-k:]
//     (w itself, the smallest of them) on, so w has a bad occurrence exactly
//     when the slot c(k) + 1 after that one still starts with w.
// So k comes from doubling then halving over k <= ell(X), one look at X's
// array per step. The run is found from ell's other occurrence (its distance,
// reduced to a primitive root by a prefix function, so that the congruent
// ends are all the repeats of the run) and then checked against each piece;
// ell(T) >= n - s - P (those bytes start again at s), which spares ell's
// search its probes.
//
// Flips. Of the bad occurrences only those that change the order count: X[q:m]
// occurring at p (ending at e < m) sorts before X[p:] in X (a prefix), and in
// T after T[p:] exactly when T[e, e + |Y|) < Y. Such an occurrence "flips";
// it gives one of X[q+1:m] at p + 1 that flips as well (same e), so "has an
// occurrence that flips" is monotone in k, and k = the longest suffix of X
// with one bounds the stable part (u = m - k) as above. Among the other
// occurrences of w = X[m - k, m) (the slots after that of X[m-k:], sorted
// by what follows w) the smallest flips whenever any does, unless it ends
// after m - |Y| (what follows it in X is shorter than Y): taken as
// flipping, so one look at the next slot per step, doubling then halving,
// ends at or above that k. Tried wherever X's unstable part is at least 64
// bytes (after the rules above).
//
// Order labels: every position holds a 64-bit label, and labels sort as the
// suffixes do. Step 3 compares stable rests by label (the rank of the old
// array would do, but keeping every rank exact costs a pass over all
// positions per update). Stable labels never change; the c tail suffixes that
// land between two stable neighbours get c labels spread evenly inside the
// neighbours' gap. When some gap is too narrow, every label is dealt afresh
// in slot order (one pass; after that each gap is about 2^64 / n wide, so this
// is rare). A rebuild leaves the labels to be dealt by the next update that
// compares by them.
//
// Ranks (slots by position) are exact only for positions >= exactFrom(): an
// update sets them for the tail and moves the stable ones of the last
// kExactRecent positions before the write (those the short window marks and
// slides over); older ones go stale. Whoever reads older ranks (a window that
// reaches further back, a one-pass recompression, rank()) first makes all of
// them exact in one pass over the array.
//
// Two-byte blocks: step 3's binary search for T[q:] starts from the slots of
// the old array whose suffixes begin with T[q] T[q+1] (counts of the text's
// two-byte grams give them); slots before hold smaller suffixes, slots after
// greater ones, except the old last suffix (one byte), which the range keeps
// whenever its byte is T[q].
//
// Windows: each is the set of slots whose positions lie in [start, end). A
// window is set up after every update by marking positions through the ranks
// (or by marking all and clearing the complement when that is shorter), so
// setting one up never walks the whole array.
//
// Storage grows with the text (vectors, reused across updates), so an index
// over a short input stays small.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/io.hpp"
#include "suffixarray/suffixarray.hpp"

namespace suffixarray {

class InputIndex {
 public:
  // When updates rebuild the array from scratch: by the tail-length rule,
  // always, or never (the last two for tests and measurements).
  enum class Fallback { Auto, Always, Never };

  InputIndex() = default;
  InputIndex(const InputIndex&) = delete;
  InputIndex& operator=(const InputIndex&) = delete;

  void setFallback(Fallback f) noexcept { fallback_ = f; }

  // Extends the index to text, whose first size() bytes are the text indexed
  // so far. Revert then brings back the index before this call.
  void Append(common::ByteView text);
  // Undoes the last Append; text is the text before it (its prefix). False
  // when there is nothing to undo.
  bool Revert(common::ByteView text);
  // Forgets the text.
  void Clear() noexcept;

  // Sets both windows to [start - span, start) for their spans.
  void attachWindows(int start, int shortSpan, int dynamicSpan);

  [[nodiscard]] size_t size() const noexcept { return len_; }
  [[nodiscard]] const Index& index() const noexcept { return index_; }
  // The ranks of every position (made exact first when some are stale).
  [[nodiscard]] std::span<const int32_t> rank() noexcept {
    materializeRanks();
    return std::span<const int32_t>(isa_).first(len_);
  }
  // The lowest position whose rank is exact without materializeRanks.
  [[nodiscard]] size_t exactFrom() const noexcept { return exactFrom_; }
  Window& shortWindow() noexcept { return short_; }
  Window& dynamicWindow() noexcept { return dynamic_; }
  // ell of the indexed text (see the file comment).
  [[nodiscard]] int repeatedTail() const noexcept { return ell_; }
  // The length and ell before the last Append while Revert can undo it
  // (undoLength() is SIZE_MAX otherwise).
  [[nodiscard]] size_t undoLength() const noexcept { return canRevert_ ? prevLen_ : SIZE_MAX; }
  [[nodiscard]] int undoRepeatedTail() const noexcept { return prevEll_; }
  // Whether the last Append or Revert rebuilt from scratch.
  [[nodiscard]] bool lastRebuilt() const noexcept { return lastRebuilt_; }

 private:
  // Makes sa_/isa_ the array of text, keeping the stable suffixes below u;
  // with byGrams, the searches start from the two-byte blocks (the gram
  // counts describe the current text).
  // False (nothing changed) when the searches ran over their budget.
  [[nodiscard]] bool place(common::ByteView text, size_t u, bool byGrams);
  // The phases of place, in order (see the file comment): the slots of the
  // current array at positions >= u, which the searches step over; which
  // tail suffixes sort above the first, T[u:]; K of every tail suffix (step
  // 3: false when the searches pass budget, or, with giveUp, outnumber the
  // neighbour steps by kGiveUpLead); the tail's own array (step 2); the
  // merged array and the tail's ranks (step 4), the labels of the tail; the
  // ranks of the stable positions the next windows read.
  void findUnstable(size_t u);
  void sizeTail(size_t t);
  void compareFirst(common::ByteView text, size_t u) noexcept;
  [[nodiscard]] bool searchStable(common::ByteView text, size_t u, size_t m, bool byGrams, size_t budget,
                                  bool giveUp) noexcept;
  void sortTail(common::ByteView text, size_t u);
  void merge(size_t u, size_t m, size_t n);
  void labelTail(size_t u);
  void keepRecentRanks(size_t u, size_t m, size_t n);
  // Gram counts of text[0, len) from scratch, and their change by the grams
  // at positions [from, to) (each reads two bytes).
  void countGrams(common::ByteView text, size_t len);
  void addGrams(common::ByteView bytes, size_t from, size_t to, int32_t by) noexcept;
  void rebuild(common::ByteView text);
  [[nodiscard]] bool useRebuild(size_t n, size_t tail) const noexcept;
  // Searches (tail suffixes the neighbour step does not place) an update
  // makes before it rebuilds instead: what a rebuild of n bytes costs.
  [[nodiscard]] size_t searchBudget(size_t n) const noexcept;
  // ell of text, at most bound and at least known (the last `known` bytes
  // also start at knownAt).
  void computeEll(common::ByteView text, int bound, size_t known, size_t knownAt);
  // The periodic rule for the update to text (see the file comment): the
  // stable bound m - k, or 0 when it does not apply. Keeps period_ and
  // runStart_ describing text.
  [[nodiscard]] size_t periodicStable(common::ByteView text);
  // k: the longest suffix of the indexed text that has a bad occurrence (see
  // the file comment), for a run of at least one period.
  [[nodiscard]] size_t otherOccurrence(common::ByteView text) noexcept;
  // Whether most of 32 samples of the new bytes (32 bytes each) occur in
  // the indexed text.
  [[nodiscard]] bool newBytesRepeat(common::ByteView text) const noexcept;
  // The flip rule for the update to text (see the file comment): the stable
  // bound m - k, k at most bound.
  [[nodiscard]] size_t flipStable(common::ByteView text, size_t bound);
  // Makes the rank of every position exact (one pass over the array).
  void materializeRanks() noexcept;
  // Deals labels afresh: the k-th slot's position gets (k + 1) * spacing.
  void relabel() noexcept;

  std::vector<int32_t> sa_, isa_, scratch_;
  std::vector<int32_t> tailSa_, below_, unstable_;
  // afterFirst_[i]: whether T[u + i:] sorts above the tail's first suffix
  // T[u:] (compareFirst).
  std::vector<uint8_t> afterFirst_;
  // The slot shift of stable entries (see place): steps and per-group sums.
  struct Step {
    int32_t slot;
    int32_t by;
  };
  struct Group {
    int32_t shift = 0;      // at the group's first slot
    int32_t firstStep = 0;  // first step inside the group
  };
  static constexpr size_t kGroup = 32;
  // Positions before the write start whose ranks an update keeps exact: the
  // short window's reach, from up to 1 KiB before the write start (where the
  // compressor's parse of a write boundary starts, lzss/compressor.hpp).
  static constexpr size_t kExactRecent = 16384 + 1024;
  // A run of tail suffixes between two stable neighbours (see place).
  struct Run {
    uint64_t lo, hi;       // the neighbours' labels
    int32_t first, count;  // in tail (Z) order
  };
  std::vector<uint64_t> label_;
  bool labelsValid_ = false;
  // Two-byte blocks: gramCount_[b1 << 8 | b2] = positions p + 1 < gramsLen_
  // with bytes b1 b2, firstCount_[b1] their sum over b2 (gramsLen_ is
  // SIZE_MAX when the counts describe no text). undoBytes_: the bytes
  // [len - 1, end) the last Append counted, for Revert.
  static constexpr size_t kGrams = 65536;
  std::vector<uint32_t> gramCount_;
  std::vector<uint32_t> firstCount_;
  size_t gramsLen_ = SIZE_MAX;
  common::Bytes undoBytes_;
  bool undoGrams_ = false;
  std::vector<Run> runs_;
  size_t exactFrom_ = 0;
  std::vector<Step> steps_;
  std::vector<Group> groups_;
  Index index_;
  Window short_, dynamic_;
  size_t len_ = 0;
  int ell_ = 0;
  size_t ellAt_ = 0;  // another start of the last ell_ bytes
  // The text's end is period_-periodic from runStart_ (a run of more than
  // period_ bytes, maximal to the left, with a primitive root); period_ = 0:
  // unknown.
  size_t period_ = 0, runStart_ = 0;
  std::vector<int32_t> border_;
  // Undo record of the last Append.
  bool canRevert_ = false;
  size_t prevLen_ = 0;
  int prevEll_ = 0;
  size_t prevU_ = 0, prevPeriod_ = 0, prevRunStart_ = 0, prevEllAt_ = 0;
  bool lastRebuilt_ = false;
  Fallback fallback_ = Fallback::Auto;
};

// The suffix array of data by the faster builder for its length: SA-IS below
// kSaisCrossover bytes, libdivsufsort from there on (out.size() >= len(data)).
// Measured on block bytes (bench_fill BM_SuffixSort): libdivsufsort costs
// about 170 us whatever the length up to a few KiB, SA-IS about 30 ns a byte;
// they meet between 4 and 6 KiB.
void buildSuffixArray(common::ByteView data, std::span<int32_t> out);
inline constexpr size_t kSaisCrossover = 5120;

}  // namespace suffixarray
