// SPDX-License-Identifier: Apache-2.0
// Block payloads as views; see payload_view.hpp for what is accepted.
#include "blob/v1/payload_view.hpp"

#include "blob/v1/scan.hpp"
#include "common/assert.hpp"
#include "ethereum/types.hpp"

namespace blob::v1 {

namespace {

constexpr size_t kCountLen = 2;
constexpr size_t kTimestampLen = 4;
constexpr size_t kFixedLen = kCountLen + kTimestampLen + rebuild::kHashLen;
constexpr size_t kMaxU64Len = 8;
constexpr uint8_t kStringBase = 0x80;
constexpr uint8_t kLongStringBase = 0xB7;
constexpr uint8_t kListBase = 0xC0;
constexpr uint8_t kLongListBase = 0xF7;
constexpr size_t kShortLimit = 56;

// The framing of one RLP value: what ethereum::ReadRlpValue accepts (a
// single byte below 0x80, a short or long string or list whose length is
// canonical and lies within the input, a one-byte string only for a byte of
// 0x80 or more), read in place with no error value built.
struct Frame {
  const uint8_t* content = nullptr;
  size_t len = 0;   // content bytes
  size_t size = 0;  // header and content
  bool list = false;
};

[[gnu::always_inline]] inline bool readFrame(const uint8_t* p, size_t avail, Frame& f) noexcept {
  BLOB_ASSERT(avail > 0);
  const uint8_t b = p[0];
  if (b < kStringBase) {
    f = {p, 1, 1, false};
    return true;
  }
  const bool list = b >= kListBase;
  const uint8_t longBase = list ? kLongListBase : kLongStringBase;
  size_t head = 1;
  uint64_t n = 0;
  if (b <= longBase) {
    n = b - (list ? kListBase : kStringBase);
  } else {
    const size_t k = b - longBase;  // 1 to 8 length bytes
    if (avail < 1 + k || p[1] == 0) return false;
    for (size_t i = 0; i < k; ++i) n = (n << 8) | p[1 + i];
    if (n < kShortLimit) return false;
    head += k;
  }
  if (n > avail - head) return false;
  if (!list && n == 1 && p[head] < kStringBase) return false;
  f = {p + head, static_cast<size_t>(n), head + static_cast<size_t>(n), list};
  return true;
}

// The items of one list, each read and checked for the shape its field needs.
class Items {
 public:
  Items(const uint8_t* begin, size_t len) noexcept : p_(begin), end_(begin + len) {}

  [[nodiscard]] bool atEnd() const noexcept { return p_ == end_; }
  [[nodiscard]] const uint8_t* position() const noexcept { return p_; }

  // The next item when it is a list (or a string): an item of the other kind
  // is refused by its first byte, before its framing is read.
  [[gnu::always_inline]] bool next(Frame& f, bool list) noexcept {
    if (p_ == end_ || (*p_ >= kListBase) != list || !readFrame(p_, static_cast<size_t>(end_ - p_), f)) return false;
    p_ += f.size;
    return true;
  }

  // A byte string.
  [[gnu::always_inline]] bool string(Frame& f) noexcept { return next(f, false); }
  [[gnu::always_inline]] bool string() noexcept {
    Frame f;
    return string(f);
  }
  // A byte string of exactly n bytes.
  [[gnu::always_inline]] bool fixed(size_t n) noexcept {
    Frame f;
    return string(f) && f.len == n;
  }
  // A number whose encoding is its own canonical re-encoding.
  [[gnu::always_inline]] bool number() noexcept {
    Frame f;
    return string(f) && (f.len == 0 || f.content[0] != 0);
  }
  [[gnu::always_inline]] bool number(size_t maxLen) noexcept {
    Frame f;
    return string(f) && f.len <= maxLen && (f.len == 0 || f.content[0] != 0);
  }
  [[gnu::always_inline]] bool u64() noexcept { return number(kMaxU64Len); }
  // The recipient: empty or 20 bytes.
  [[gnu::always_inline]] bool recipient() noexcept {
    Frame f;
    return string(f) && (f.len == 0 || f.len == rebuild::kAddressLen);
  }
  // A list, its items in `inner`.
  [[gnu::always_inline]] bool list(Items& inner) noexcept {
    Frame f;
    if (!next(f, true)) return false;
    inner = Items(f.content, f.len);
    return true;
  }

  // [[address, [key...]]...] with 20-byte addresses and 32-byte keys, and
  // exactly two items per entry. Most are the empty list, one byte.
  [[gnu::always_inline]] bool accessList() noexcept {
    if (p_ != end_ && *p_ == kListBase) {
      ++p_;
      return true;
    }
    return accessListEntries();
  }
  bool accessListEntries() noexcept {
    Items entries, pair, keys;
    if (!list(entries)) return false;
    while (!entries.atEnd()) {
      if (!entries.list(pair) || !pair.fixed(rebuild::kAddressLen) || !pair.list(keys) || !pair.atEnd()) return false;
      while (!keys.atEnd()) {
        if (!keys.fixed(rebuild::kHashLen)) return false;
      }
    }
    return true;
  }

  // [[chainId, address, nonce, yParity, r, s]...] with 20-byte addresses and
  // a y parity of at most one byte, exactly six items per entry.
  bool authList() noexcept {
    Items entries, e;
    if (!list(entries)) return false;
    while (!entries.atEnd()) {
      if (!entries.list(e) || !e.number() || !e.fixed(rebuild::kAddressLen) || !e.u64() || !e.number(1) ||
          !e.number() || !e.number() || !e.atEnd()) {
        return false;
      }
    }
    return true;
  }

 private:
  Items() = default;
  const uint8_t* p_ = nullptr;
  const uint8_t* end_ = nullptr;
};

// The item checks of each kind, in the order of its signing payload. Every
// item must be present and fit, and nothing may follow, except that a legacy
// payload has either 6 items or 9 (its last three any byte strings).
bool dynamicFee(Items& it) noexcept {
  return it.number() && it.u64() && it.number() && it.number() && it.u64() && it.recipient() && it.number() &&
         it.string() && it.accessList() && it.atEnd();
}
bool setCode(Items& it) noexcept {
  return it.number() && it.u64() && it.number() && it.number() && it.u64() && it.recipient() && it.number() &&
         it.string() && it.accessList() && it.authList() && it.atEnd();
}
bool accessListTx(Items& it) noexcept {
  return it.number() && it.u64() && it.number() && it.u64() && it.recipient() && it.number() && it.string() &&
         it.accessList() && it.atEnd();
}
// The first six items; `kept` ends there, the part the rebuilt transaction
// keeps.
bool legacy(Items& it, const uint8_t*& kept) noexcept {
  if (!(it.u64() && it.number() && it.u64() && it.recipient() && it.number() && it.string())) return false;
  kept = it.position();
  return it.atEnd() || (it.string() && it.string() && it.string() && it.atEnd());
}

}  // namespace

bool ViewBlockPayload(common::ByteView payload, rebuild::BlockView& out) {
  return ViewBlockPayloadAt(payload, out) != 0;
}

size_t ViewBlockPayloadAt(common::ByteView payload, rebuild::BlockView& out) {
  out.Txs.clear();
  if (payload.size() < kFixedLen) return 0;
  const uint8_t* p = payload.data();
  const size_t size = payload.size();
  const size_t nbTxs = size_t{p[0]} << 8 | p[1];
  if (nbTxs > kMaxTxsPerBlock) return 0;
  out.Timestamp = uint64_t{p[2]} << 24 | uint64_t{p[3]} << 16 | uint64_t{p[4]} << 8 | p[5];
  out.BlockHash = p + kCountLen + kTimestampLen;
  size_t pos = kFixedLen;
  for (size_t i = 0; i < nbTxs; ++i) {
    if (size - pos <= rebuild::kAddressLen) return 0;  // sender and at least one byte
    rebuild::TxView tx;
    tx.From = p + pos;
    pos += rebuild::kAddressLen;
    const uint8_t first = p[pos];
    size_t typeLen = 0;
    if (first == ethereum::kDynamicFeeTxType || first == ethereum::kAccessListTxType ||
        first == ethereum::kSetCodeTxType) {
      tx.Type = first;
      typeLen = 1;
    } else if (first <= kListBase) {
      return 0;
    }
    pos += typeLen;
    Frame list;
    if (pos == size || !readFrame(p + pos, size - pos, list) || !list.list) return 0;
    Items items(list.content, list.len);
    bool ok = false;
    const uint8_t* kept = list.content + list.len;
    switch (tx.Type) {
      case ethereum::kDynamicFeeTxType: ok = dynamicFee(items); break;
      case ethereum::kSetCodeTxType: ok = setCode(items); break;
      case ethereum::kAccessListTxType: ok = accessListTx(items); break;
      default: ok = legacy(items, kept); break;
    }
    if (!ok) return 0;
    tx.Fields = common::ByteView(list.content, static_cast<size_t>(kept - list.content));
    pos += list.size;
    out.Txs.push_back(tx);
  }
  return pos;
}

}  // namespace blob::v1
