// SPDX-License-Identifier: Apache-2.0
// Dictionary training; the algorithm and its cost are told in train.hpp.
//
// Layout of the work: the distinct samples stay where the caller has them
// and are addressed by one global offset (sample i starts at starts[i]). Two
// hashed tables of 2^bits buckets (a count-min pair, each gram hashed into
// both with different multipliers) hold per bucket first the number of
// pieces containing one of its grams, with the last piece that counted it
// beside, then its weight; a gram's weight is the smaller of its two. Windows
// never cross a sample boundary: a sample shorter than a window is one
// window of its own length. The sliding pass scores every window start, and
// for each run of `stride` starts inside a sample the best one becomes a
// candidate; the lazy queue then rescores a candidate when it comes to the
// top and takes it only when it still beats every other candidate's (older,
// so higher or equal) score. The selection records the order of its picks,
// so that the dictionary of every share of the budget comes from one run:
// the first picks, then the newest bytes.
#include "dictionary/train.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <queue>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include "lzss/compressor.hpp"

namespace dictionary {

namespace {

constexpr size_t kMinGram = 4;
constexpr size_t kMaxGram = 8;
// Gram counts live in two hashed tables of 2^bits buckets each (a count-min
// pair): about 8 buckets per training byte, at least 2^20 and at most 2^23.
constexpr int kTableBitsOverInput = 3;
constexpr int kMinTableBits = 20;
constexpr int kMaxTableBits = 23;
// Candidate windows in the queue at most; more training data widens the
// stride between candidate starts instead.
constexpr size_t kMaxCandidates = size_t{1} << 22;
// Window starts between two candidates at least: neighbouring starts share
// nearly all their grams, and the best of a run stands for the run.
constexpr size_t kMinStride = 16;
// Progress is reported about every this many bytes of a pass.
constexpr size_t kProgressStep = size_t{1} << 23;
// Weighted grams in a row that make a run worth keeping: a substring that
// really recurs and is 10 bytes or longer shows as such a run, while grams
// that only share both buckets with recurring ones stand alone or in pairs.
// Runs of 3 measured better per blob and per block alone than runs of 4,
// which leave more of the budget to the newest bytes.
constexpr uint32_t kMinRun = 3;
// Marks a bucket holding a covered gram; weights stay below it (they count
// pieces, fewer than 2^31 for any training set that fits in memory).
constexpr uint32_t kCoveredFlag = uint32_t{1} << 31;
// The held-out check (chooseShare): shares of the budget compared, the
// newest bytes it looks at, the part of them held out and its cap.
constexpr size_t kShareSteps = 4;
constexpr size_t kTuneWindow = size_t{2} << 20;
constexpr size_t kHeldOutDivisor = 5;
constexpr size_t kMaxHeldOut = size_t{512} << 10;
constexpr uint64_t kShareMarginDivisor = 256;
// Addresses in ABI words (pickAddresses): 20 bytes after 12 zero bytes.
constexpr size_t kAddressLen = 20;
constexpr size_t kAbiAddressZeros = 12;
constexpr uint8_t kReservedLow = 0xFE;
constexpr uint8_t kReservedHigh = 0xFF;
constexpr uint64_t kGramMultiplier1 = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kGramMultiplier2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kSampleHashSeed = 1469598103934665603ull;
constexpr uint64_t kSampleHashPrime = 1099511628211ull;

// A table of 32-bit buckets, zeroed, on huge pages where the system offers
// them: the tables span tens of MiB and are read at random, so with small
// pages nearly every access would miss the TLB as well as the caches.
class BucketTable {
 public:
  BucketTable() = default;
  explicit BucketTable(size_t n) : size_(n) {
    const size_t bytes = std::max(kHugePage, (n * sizeof(uint32_t) + kHugePage - 1) / kHugePage * kHugePage);
    data_ = static_cast<uint32_t*>(std::aligned_alloc(kHugePage, bytes));
    if (data_ == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    (void)madvise(data_, bytes, MADV_HUGEPAGE);  // a hint; without it the table works the same
#endif
    fill(0);
  }
  BucketTable(const BucketTable&) = delete;
  BucketTable& operator=(const BucketTable&) = delete;
  BucketTable(BucketTable&& o) noexcept : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}
  BucketTable& operator=(BucketTable&& o) noexcept {
    if (this != &o) {
      std::free(data_);
      data_ = std::exchange(o.data_, nullptr);
      size_ = std::exchange(o.size_, 0);
    }
    return *this;
  }
  ~BucketTable() { std::free(data_); }

  uint32_t& operator[](size_t i) noexcept { return data_[i]; }
  const uint32_t& operator[](size_t i) const noexcept { return data_[i]; }
  uint32_t* begin() noexcept { return data_; }
  uint32_t* end() noexcept { return data_ + size_; }
  void fill(uint32_t v) noexcept { std::fill(begin(), end(), v); }

 private:
  static constexpr size_t kHugePage = size_t{2} << 20;
  uint32_t* data_ = nullptr;
  size_t size_ = 0;
};

struct Candidate {
  uint64_t score;
  size_t pos;  // global offset of the window start
};

// Highest score first; among equal scores the oldest position.
struct CandidateOrder {
  bool operator()(const Candidate& a, const Candidate& b) const noexcept {
    return a.score != b.score ? a.score < b.score : a.pos > b.pos;
  }
};

uint64_t sampleHash(common::ByteView s) noexcept {
  uint64_t h = kSampleHashSeed ^ s.size();
  for (uint8_t b : s) h = (h ^ b) * kSampleHashPrime;
  return h;
}

// The samples once each, in the order of their first occurrence.
std::vector<common::ByteView> distinctSamples(std::span<const common::ByteView> samples) {
  std::vector<common::ByteView> out;
  std::unordered_map<uint64_t, std::vector<size_t>> seen;
  for (const auto& s : samples) {
    auto& same = seen[sampleHash(s)];
    const bool dup = std::any_of(same.begin(), same.end(), [&](size_t i) {
      return std::equal(out[i].begin(), out[i].end(), s.begin(), s.end());
    });
    if (dup) continue;
    same.push_back(out.size());
    out.push_back(s);
  }
  return out;
}

class Trainer {
 public:
  Trainer(std::vector<common::ByteView> samples, size_t budget, const TrainOptions& o)
      : samples_(std::move(samples)),
        budget_(budget),
        gram_(o.gram),
        window_(o.window),
        piece_(o.piece > 0 ? o.piece : SIZE_MAX),
        progress_(o.progress) {
    starts_.reserve(samples_.size() + 1);
    size_t total = 0;
    for (const auto& s : samples_) {
      starts_.push_back(total);
      total += s.size();
    }
    starts_.push_back(total);
    const int bits =
        std::clamp(static_cast<int>(std::bit_width(total)) + kTableBitsOverInput, kMinTableBits, kMaxTableBits);
    shift_ = 64 - bits;
    gramMask_ = gram_ == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * gram_)) - 1;
    stride_ = std::max(kMinStride, (total + kMaxCandidates - 1) / kMaxCandidates);
    const size_t buckets = size_t{1} << bits;
    weight1_ = BucketTable(buckets);
    weight2_ = BucketTable(buckets);
    aux1_ = BucketTable(buckets);
    aux2_ = BucketTable(buckets);
    kept_.assign(total, false);
  }

  // Counts, scores and picks windows, then addresses, until the budget is
  // full or nothing is left to pick, recording the order of the picks.
  void run() {
    countGrams();
    std::vector<Candidate> candidates = scoreWindows();
    select(std::move(candidates));
    pickAddresses();
  }

  // The dictionary of the first `picked` bytes of the selection (all of it
  // when fewer were picked), the rest of the budget filled with the newest
  // bytes not yet kept.
  [[nodiscard]] common::Bytes dictionary(size_t picked) {
    std::fill(kept_.begin(), kept_.end(), false);
    keptCount_ = 0;
    for (size_t k = 0; k < std::min(picked, picks_.size()); ++k) keep(picks_[k]);
    fillNewest();
    return gather();
  }

 private:
  struct GramHash {
    uint32_t h1, h2;
  };

  [[nodiscard]] size_t total() const noexcept { return starts_.back(); }

  [[nodiscard]] GramHash gramHash(const uint8_t* p) const noexcept {
    uint64_t v = 0;
    if (gram_ == 8) {
      std::memcpy(&v, p, 8);
    } else {
      std::memcpy(&v, p, gram_);
    }
    v &= gramMask_;
    return {static_cast<uint32_t>((v * kGramMultiplier1) >> shift_),
            static_cast<uint32_t>((v * kGramMultiplier2) >> shift_)};
  }

  // The smaller of the two bucket weights: a gram weighs more than it
  // should only when both its buckets are shared with recurring grams. A
  // covered gram flags both its buckets and weighs nothing; another gram is
  // taken for covered only when both its buckets are flagged.
  [[nodiscard]] uint32_t weightOf(GramHash g) const noexcept {
    const uint32_t a = weight1_[g.h1], b = weight2_[g.h2];
    if (a & b & kCoveredFlag) return 0;
    return std::min(a & ~kCoveredFlag, b & ~kCoveredFlag);
  }
  void cover(GramHash g) noexcept {
    weight1_[g.h1] |= kCoveredFlag;
    weight2_[g.h2] |= kCoveredFlag;
  }

  void report(std::string_view stage, size_t done, size_t of) const {
    if (progress_ && of > 0) progress_(stage, static_cast<double>(done) / static_cast<double>(of));
  }

  // Per table: weight = (pieces containing a gram of the bucket) - 1; the
  // aux tables hold the last piece (numbered from one) that counted each
  // bucket. A gram is counted in the piece where it starts.
  void countGrams() {
    size_t nextReport = kProgressStep;
    uint32_t tag = 0;
    for (size_t i = 0; i < samples_.size(); ++i) {
      const auto s = samples_[i];
      for (size_t q = 0; q + gram_ <= s.size(); ++q) {
        if (q % piece_ == 0) ++tag;
        const GramHash g = gramHash(s.data() + q);
        if (aux1_[g.h1] != tag) {
          aux1_[g.h1] = tag;
          ++weight1_[g.h1];
        }
        if (aux2_[g.h2] != tag) {
          aux2_[g.h2] = tag;
          ++weight2_[g.h2];
        }
      }
      if (starts_[i + 1] >= nextReport) {
        report("counting", starts_[i + 1], total());
        nextReport = starts_[i + 1] + kProgressStep;
      }
    }
    for (auto& w : weight1_) w = w > 0 ? w - 1 : 0;
    for (auto& w : weight2_) w = w > 0 ? w - 1 : 0;
    // From here on aux1_ counts a bucket's grams inside the sliding window
    // and aux2_ holds the weight its first gram there contributed.
    aux1_.fill(0);
    aux2_.fill(0);
  }

  [[nodiscard]] size_t windowLen(size_t sampleLen) const noexcept { return std::min(window_, sampleLen); }

  // Every window start scored by one sliding pass per sample; the best start
  // of each run of stride_ starts is a candidate.
  std::vector<Candidate> scoreWindows() {
    std::vector<Candidate> out;
    size_t nextReport = kProgressStep;
    for (size_t i = 0; i < samples_.size(); ++i) {
      const auto s = samples_[i];
      if (s.size() < gram_) continue;
      const size_t w = windowLen(s.size());
      const size_t lastStart = s.size() - w;
      uint64_t score = 0;
      auto add = [&](size_t q) {
        const GramHash g = gramHash(s.data() + q);
        if (aux1_[g.h1]++ == 0) {
          aux2_[g.h1] = weightOf(g);
          score += aux2_[g.h1];
        }
      };
      auto remove = [&](size_t q) {
        const GramHash g = gramHash(s.data() + q);
        if (--aux1_[g.h1] == 0) score -= aux2_[g.h1];
      };
      for (size_t q = 0; q + gram_ <= w; ++q) add(q);
      Candidate best{0, 0};
      for (size_t p = 0;; ++p) {
        if (p > 0) {
          remove(p - 1);
          add(p + w - gram_);
        }
        if (score > best.score) best = {score, starts_[i] + p};
        const bool runEnds = (p + 1) % stride_ == 0 || p == lastStart;
        if (runEnds) {
          if (best.score > 0) out.push_back(best);
          best = {0, 0};
        }
        if (p == lastStart) break;
      }
      for (size_t q = lastStart; q + gram_ <= s.size(); ++q) remove(q);
      if (starts_[i + 1] >= nextReport) {
        report("scoring", starts_[i + 1], total());
        nextReport = starts_[i + 1] + kProgressStep;
      }
    }
    aux1_.fill(0);  // from here on: stamps of rescore
    aux2_ = {};
    return out;
  }

  // The sample holding global offset pos.
  [[nodiscard]] size_t sampleAt(size_t pos) const noexcept {
    return static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), pos) - starts_.begin()) - 1;
  }

  // Summed weight of the distinct grams of the window at pos, as they stand
  // (distinct by first bucket: aux1_ stamps the buckets already summed).
  uint64_t rescore(size_t pos) {
    const size_t i = sampleAt(pos);
    const auto s = samples_[i];
    const size_t from = pos - starts_[i];
    const size_t w = windowLen(s.size());
    ++stamp_;
    uint64_t score = 0;
    for (size_t q = from; q + gram_ <= from + w; ++q) {
      const GramHash g = gramHash(s.data() + q);
      if (aux1_[g.h1] == stamp_) continue;
      aux1_[g.h1] = stamp_;
      score += weightOf(g);
    }
    return score;
  }

  // Covers the weighted grams of the window and keeps the span from its first
  // to its last kept gram: the gaps inside are the variable fields of a
  // recurring pattern (an amount, an address in an ABI word), and cutting
  // them measurably loses more matches than the bytes it saves. Only a run
  // followed past the window can leave a gap longer than a window, which
  // then splits the span.
  // A run of weighted grams that the window cuts at either end is followed
  // past it (by up to one window), so a recurring string lands in the
  // dictionary in one piece. A gram already covered, or a weighted gram with
  // no weighted neighbour, does not open or close a span: a substring that
  // really recurs and is longer than a gram shows as a run of weighted
  // grams, while a gram that only shares both buckets with recurring ones
  // stands alone.
  void accept(size_t pos) {
    const size_t i = sampleAt(pos);
    const auto s = samples_[i];
    const size_t nbGrams = s.size() - gram_ + 1;  // windows hold at least one gram
    auto weighted = [&](size_t k) { return weightOf(gramHash(s.data() + k)) > 0; };
    size_t first = pos - starts_[i];
    size_t end = first + windowLen(s.size()) - gram_ + 1;  // grams [first, end)
    for (size_t ext = 0; ext < window_ && first > 0 && weighted(first - 1); ++ext) --first;
    for (size_t ext = 0; ext < window_ && end < nbGrams && weighted(end); ++ext) ++end;
    const size_t n = end - first;
    weighted_.assign(n, false);
    for (size_t k = 0; k < n; ++k) weighted_[k] = weighted(first + k);
    // Length of the run of weighted grams each gram belongs to.
    runLen_.assign(n, 0);
    for (size_t k = 0; k < n;) {
      size_t e = k;
      while (e < n && weighted_[e]) ++e;
      for (size_t r = k; r < e; ++r) runLen_[r] = static_cast<uint32_t>(e - k);
      k = e > k ? e : k + 1;
    }
    size_t spanFirst = 0, spanEnd = 0;  // bytes [spanFirst, spanEnd) of the window, empty at first
    auto flush = [&] {
      for (size_t b = spanFirst; b < spanEnd && keptCount_ < budget_; ++b) pick(starts_[i] + first + b);
    };
    for (size_t k = 0; k < n; ++k) {
      if (!weighted_[k]) continue;
      const GramHash g = gramHash(s.data() + first + k);
      const bool firstHere = weightOf(g) > 0;  // not covered earlier in this window
      cover(g);
      if (!firstHere || runLen_[k] < kMinRun) continue;
      if (spanEnd == 0 || k > spanEnd + window_) {
        flush();
        spanFirst = k;
      }
      spanEnd = k + gram_;
    }
    flush();
  }

  void keep(size_t offset) {
    if (kept_[offset]) return;
    kept_[offset] = true;
    ++keptCount_;
  }
  void pick(size_t offset) {
    if (kept_[offset]) return;
    keep(offset);
    picks_.push_back(offset);
  }

  void select(std::vector<Candidate> candidates) {
    std::priority_queue<Candidate, std::vector<Candidate>, CandidateOrder> queue(CandidateOrder{},
                                                                                 std::move(candidates));
    const size_t reportStep = std::max<size_t>(1, budget_ / 16);
    size_t nextReport = reportStep;
    while (!queue.empty() && keptCount_ < budget_) {
      const Candidate top = queue.top();
      queue.pop();
      const uint64_t now = rescore(top.pos);
      if (now == 0) continue;
      if (queue.empty() || now >= queue.top().score) {
        accept(top.pos);
        if (keptCount_ >= nextReport) {
          report("selecting", keptCount_, budget_);
          nextReport = keptCount_ + reportStep;
        }
      } else {
        queue.push({now, top.pos});
      }
    }
  }

  // What the greedy choice leaves goes first to addresses in ABI words (20
  // bytes after 12 zero bytes, the first of them not zero), newest first and
  // each address once. Seen once in training, such an address recurs in
  // later blocks about twice as often as other bytes seen once, and a
  // reference into the dictionary saves most of its 20 bytes. Twelve zero
  // bytes in a row hardly ever occur by chance, so data without ABI words
  // gets none.
  void pickAddresses() {
    std::unordered_set<uint64_t> seen;
    for (size_t i = samples_.size(); i-- > 0 && keptCount_ < budget_;) {
      const auto s = samples_[i];
      if (s.size() < kAbiAddressZeros + kAddressLen) continue;
      for (size_t q = s.size() - kAddressLen + 1; q-- > kAbiAddressZeros && keptCount_ < budget_;) {
        if (s[q] == 0 || s[q - 1] != 0) continue;
        const auto zeros = s.subspan(q - kAbiAddressZeros, kAbiAddressZeros);
        if (!std::all_of(zeros.begin(), zeros.end(), [](uint8_t b) { return b == 0; })) continue;
        if (!seen.insert(addressHash(s.data() + q)).second) continue;
        const size_t at = starts_[i] + q;
        bool whole = true;  // already kept, by a pick or an earlier address
        for (size_t b = at; b < at + kAddressLen; ++b) whole = whole && kept_[b];
        if (whole) continue;
        for (size_t b = at - 1; b < at + kAddressLen && keptCount_ < budget_; ++b) pick(b);
      }
    }
  }

  [[nodiscard]] static uint64_t addressHash(const uint8_t* p) noexcept {
    uint64_t a = 0, b = 0, c = 0;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    std::memcpy(&c, p + 16, 4);
    return (a * kGramMultiplier1) ^ (b * kGramMultiplier2) ^ (c * kSampleHashPrime);
  }

  void fillNewest() {
    for (size_t o = total(); o-- > 0 && keptCount_ < budget_;) keep(o);
  }

  [[nodiscard]] common::Bytes gather() const {
    common::Bytes out;
    out.reserve(keptCount_);
    for (size_t i = 0; i < samples_.size(); ++i) {
      const auto s = samples_[i];
      for (size_t k = 0; k < s.size(); ++k) {
        if (kept_[starts_[i] + k]) out.push_back(s[k]);
      }
    }
    return out;
  }

  std::vector<common::ByteView> samples_;
  std::vector<size_t> starts_;
  size_t budget_;
  size_t gram_;
  size_t window_;
  size_t piece_;
  std::function<void(std::string_view, double)> progress_;
  int shift_ = 0;
  uint64_t gramMask_ = 0;
  size_t stride_ = 1;
  BucketTable weight1_, weight2_;
  BucketTable aux1_, aux2_;
  std::vector<bool> kept_;
  size_t keptCount_ = 0;
  std::vector<size_t> picks_;  // picked offsets in the order of the greedy choice
  uint32_t stamp_ = 0;
  std::vector<bool> weighted_;
  std::vector<uint32_t> runLen_;
};

bool hasByte(common::ByteView s, uint8_t b) noexcept { return std::find(s.begin(), s.end(), b) != s.end(); }

// Bytes the held-out samples take compressed against d (which holds FE FF):
// each sample alone, as when it opens a blob, plus all of them as one
// stream, as when they fill blobs. Both are cut into pieces the estimate
// takes.
common::Result<uint64_t> heldOutCost(const common::Bytes& d, std::span<const common::ByteView> heldOut) {
  auto c = lzss::NewCompressor(d);
  if (!c) return c.error();
  uint64_t cost = 0;
  auto price = [&](common::ByteView v) -> common::Error {
    for (size_t off = 0; off < v.size(); off += lzss::kMaxEstimateSize) {
      auto n = (*c)->CompressedSize256k(v.subspan(off, std::min<size_t>(lzss::kMaxEstimateSize, v.size() - off)));
      if (!n) return n.error();
      cost += static_cast<uint64_t>(*n);
    }
    return {};
  };
  common::Bytes stream;
  for (const auto& s : heldOut) {
    if (auto e = price(s)) return e;
    stream.insert(stream.end(), s.begin(), s.end());
  }
  if (auto e = price(stream)) return e;
  return cost;
}

// Makes room for FE FF at the end when d lacks either, dropping its oldest
// bytes if the budget is short.
void reserveSymbols(common::Bytes& d, size_t size) {
  if (hasByte(d, kReservedLow) && hasByte(d, kReservedHigh)) return;
  if (d.size() + 2 > size) d.erase(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(d.size() + 2 - size));
  d.push_back(kReservedLow);
  d.push_back(kReservedHigh);
}

// The share of the budget, in kShareSteps steps, that the picks get before
// the newest bytes fill the rest, chosen on the training data itself: the
// newest whole samples (about a fifth of the newest kTuneWindow bytes, about
// kMaxHeldOut at most) are held out, a selection is made from the samples
// before them within the window, and each share's dictionary is priced on
// the held-out samples with the real compressor. The cheapest share wins
// when it saves more than 1/kShareMarginDivisor against the full share,
// which stays otherwise. Share 0 is the newest bytes alone, so the choice
// is within that margin of the newest-bytes dictionary on the held-out
// samples, or better.
common::Result<size_t> chooseShare(std::span<const common::ByteView> distinct, size_t budget, size_t size,
                                   const TrainOptions& options) {
  size_t from = distinct.size(), windowBytes = 0;
  while (from > 0 && windowBytes + distinct[from - 1].size() <= kTuneWindow) windowBytes += distinct[--from].size();
  const size_t want = std::min(windowBytes / kHeldOutDivisor, kMaxHeldOut);
  size_t heldFrom = distinct.size(), held = 0;
  while (heldFrom > from && held < want) held += distinct[--heldFrom].size();
  if (heldFrom == from || held == 0 || windowBytes - held <= budget) return kShareSteps;
  TrainOptions quiet = options;
  quiet.progress = nullptr;
  Trainer t(std::vector<common::ByteView>(distinct.begin() + static_cast<std::ptrdiff_t>(from),
                                          distinct.begin() + static_cast<std::ptrdiff_t>(heldFrom)),
            budget, quiet);
  t.run();
  const auto heldOut = distinct.subspan(heldFrom);
  size_t best = kShareSteps;
  uint64_t bestCost = UINT64_MAX, fullCost = 0;
  for (size_t k = kShareSteps + 1; k-- > 0;) {
    common::Bytes d = t.dictionary(budget * k / kShareSteps);
    reserveSymbols(d, size);
    auto cost = heldOutCost(d, heldOut);
    if (!cost) return cost.error();
    if (k == kShareSteps) fullCost = *cost;
    if (*cost < bestCost) {
      bestCost = *cost;
      best = k;
    }
    if (options.progress) options.progress("tuning", static_cast<double>(kShareSteps + 1 - k) / (kShareSteps + 1));
  }
  // A few held-out blocks price every share nearly alike; only a clear
  // saving moves away from the full share.
  if (bestCost > fullCost - fullCost / kShareMarginDivisor) best = kShareSteps;
  return best;
}

}  // namespace

common::Result<common::Bytes> Train(std::span<const common::ByteView> samples, size_t size,
                                    const TrainOptions& options) {
  if (size < kMinTrainedDictSize || size > kMaxReachableDictSize) {
    return common::errorf("dictionary size must be between {} and {} bytes, not {}", kMinTrainedDictSize,
                          kMaxReachableDictSize, size);
  }
  if (options.gram < kMinGram || options.gram > kMaxGram || options.window < options.gram ||
      (options.piece > 0 && options.piece < options.window)) {
    return common::Error("gram must be between 4 and 8 bytes, window at least gram, and piece 0 or at least window");
  }
  auto distinct = distinctSamples(samples);
  size_t total = 0;
  for (const auto& s : distinct) total += s.size();
  common::Bytes out;
  if (total <= size) {
    out.reserve(total + 2);
    for (const auto& s : distinct) out.insert(out.end(), s.begin(), s.end());
  } else {
    // Training data without a reserved byte leaves room for FE FF from the
    // start, so that no picked bytes make way for them.
    const bool both = std::ranges::any_of(distinct, [](common::ByteView s) { return hasByte(s, kReservedLow); }) &&
                      std::ranges::any_of(distinct, [](common::ByteView s) { return hasByte(s, kReservedHigh); });
    const size_t budget = both ? size : size - 2;
    auto share = chooseShare(distinct, budget, size, options);
    if (!share) return share.error();
    Trainer t(std::move(distinct), budget, options);
    t.run();
    out = t.dictionary(budget * *share / kShareSteps);
  }
  reserveSymbols(out, size);
  return out;
}

}  // namespace dictionary
