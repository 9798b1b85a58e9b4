// SPDX-License-Identifier: Apache-2.0
// RLP framing: canonical decoding one level at a time, the generic item tree
// decoder (bounded depth), and the appending encoder.
#include "ethereum/rlp.hpp"

#include <algorithm>

namespace ethereum {

namespace {

constexpr uint8_t kStringBase = 0x80;
// Each long base is its short base plus 55, so adding the number of length bytes (1 to 8) gives
// the first byte: 0xB7 + 1 = 0xB8 for a string, 0xF7 + 1 = 0xF8 for a list.
constexpr uint8_t kLongStringBase = 0xB7;
constexpr uint8_t kListBase = 0xC0;
constexpr uint8_t kLongListBase = 0xF7;
constexpr size_t kShortLimit = 56;  // payloads below this use the short form

common::Error errCanonSize() { return common::Error("rlp: non-canonical size information"); }
common::Error errCanonInt() { return common::Error("rlp: non-canonical integer (leading zero bytes)"); }
common::Error errTooLarge(bool nested) {
  return common::Error(nested ? "rlp: element is larger than containing list"
                              : "rlp: value size exceeds available input length");
}
common::Error errExpectedList() { return common::Error("rlp: expected input list"); }
common::Error errExpectedString() { return common::Error("rlp: expected input string or byte"); }

// Number of bytes of the big-endian form of n (n > 0).
size_t byteLen(uint64_t n) noexcept {
  // Zero gives 0, and RlpWriter::u64 relies on that to write the number 0 as the bare prefix 0x80.
  size_t k = 0;
  for (; n != 0; n >>= 8) ++k;
  return k;
}

}  // namespace

// ---- Encoding -------------------------------------------------------------

void AppendRlpPrefix(Bytes& out, size_t n, uint8_t base) {
  if (n < kShortLimit) {
    out.push_back(static_cast<uint8_t>(base + n));
    return;
  }
  const size_t k = byteLen(n);
  // Long form, base + 55 + k: a string of 1024 bytes has k = 2, so it starts with 0x80 + 55 + 2 =
  // 0xB9, then 04 00.
  out.push_back(static_cast<uint8_t>(base + kShortLimit - 1 + k));
  common::putBigEndian(out, n, k);
}

void RlpWriter::bytes(ByteView b) {
  if (b.size() == 1 && b[0] < kStringBase) {
    out_.push_back(b[0]);
    return;
  }
  AppendRlpPrefix(out_, b.size(), kStringBase);
  out_.insert(out_.end(), b.begin(), b.end());
}

void RlpWriter::u64(uint64_t v) {
  // Zero must not take this path: as a number it is the empty string (0x80), not the byte 0x00.
  // Above 0x7F the prefix is needed, so 1024 becomes 82 04 00.
  if (v != 0 && v < kStringBase) {
    out_.push_back(static_cast<uint8_t>(v));
    return;
  }
  const size_t k = byteLen(v);
  out_.push_back(static_cast<uint8_t>(kStringBase + k));
  common::putBigEndian(out_, v, k);
}

// The payload is already in the buffer and its length is known only now, so the prefix is inserted
// at the mark and the payload shifts right. Nested lists must be closed innermost first: an
// insertion at an inner mark leaves the outer marks, which are offsets at or before it, correct.
void RlpWriter::closeAt(size_t mark, uint8_t base) {
  const size_t n = out_.size() - mark;
  // One first byte plus up to 8 length bytes.
  uint8_t prefix[9];
  size_t len = 0;
  if (n < kShortLimit) {
    prefix[len++] = static_cast<uint8_t>(base + n);
  } else {
    const size_t k = byteLen(n);
    prefix[len++] = static_cast<uint8_t>(base + kShortLimit - 1 + k);
    for (size_t i = k; i-- > 0;) prefix[len++] = static_cast<uint8_t>(n >> (8 * i));
  }
  out_.insert(out_.begin() + static_cast<std::ptrdiff_t>(mark), prefix, prefix + len);
}

void RlpWriter::endString(size_t mark) {
  // A one-byte payload below 0x80 is its own encoding; a prefix would make the 81 xx form that
  // ReadRlpValue rejects.
  if (out_.size() - mark == 1 && out_[mark] < kStringBase) return;
  closeAt(mark, kStringBase);
}

// ---- Framing-level decoding -------------------------------------------------

common::Result<RlpValue> ReadRlpValue(ByteView in, bool nested) noexcept {
  if (in.empty()) return common::ErrEOF();
  const uint8_t b = in[0];
  if (b < kStringBase) return RlpValue{RlpKind::Byte, in.first(1), 1};

  const bool list = b >= kListBase;
  const uint8_t base = list ? kListBase : kStringBase;
  const uint8_t longBase = list ? kLongListBase : kLongStringBase;
  size_t headerLen = 1;
  uint64_t n = 0;
  // Short form: the length is in the first byte, so 0x83 means 3 content bytes.
  if (b <= longBase) {
    n = b - base;
  } else {
    const size_t k = b - longBase;  // 1 to 8 length bytes
    if (in.size() < 1 + k) return nested ? errTooLarge(true) : common::ErrUnexpectedEOF();
    // k is at least 1 and the size was checked above, so in[1] exists. A leading zero means that
    // fewer length bytes would have done.
    if (in[1] == 0) return errCanonSize();
    for (size_t i = 0; i < k; ++i) n = (n << 8) | in[1 + i];
    if (n < kShortLimit) return errCanonSize();
    headerLen += k;
  }
  // Compared by subtraction because n can be close to 2^64, where headerLen + n would wrap. The
  // subtraction cannot, as the header is known to fit in the input.
  if (n > in.size() - headerLen) return errTooLarge(nested);
  const ByteView content = in.subspan(headerLen, static_cast<size_t>(n));
  // 81 05 is refused because 05 alone encodes the same string; 81 80 is fine.
  if (!list && n == 1 && content[0] < kStringBase) return errCanonSize();
  return RlpValue{list ? RlpKind::List : RlpKind::String, content, headerLen + static_cast<size_t>(n)};
}

common::Error RlpReader::next(RlpValue& v) noexcept {
  // Running out inside a list means that the layout expects more items; at the top level it is a
  // plain end of input.
  if (atEnd()) return nested_ ? common::Error("rlp: too few elements") : common::ErrEOF();
  auto r = ReadRlpValue(in_.subspan(pos_), nested_);
  if (!r) return r.error();
  v = *r;
  // Advances only after a good read, so a framing error leaves the position unchanged. A value
  // takes at least one byte, so loops that run until atEnd() finish.
  pos_ += v.size;
  return {};
}

common::Error RlpReader::list(RlpReader& items) noexcept {
  RlpValue v;
  if (auto e = next(v)) return e;
  if (v.kind != RlpKind::List) return errExpectedList();
  // This reader has already moved past the whole list, so the caller may read the items now or
  // later. The item reader is nested, which makes its errors speak of the containing list.
  items = RlpReader(v.content, true);
  return {};
}

common::Error RlpReader::bytes(ByteView& out) noexcept {
  RlpValue v;
  if (auto e = next(v)) return e;
  if (v.kind == RlpKind::List) return errExpectedString();
  out = v.content;
  return {};
}

common::Error RlpReader::bytes(Bytes& out) {
  ByteView v;
  if (auto e = bytes(v)) return e;
  out.assign(v.begin(), v.end());
  return {};
}

common::Error RlpReader::u64(uint64_t& out) noexcept {
  ByteView v;
  if (auto e = bytes(v)) return e;
  if (v.size() > 8) return common::Error("rlp: input string too long for uint64");
  // Zero is written as the empty string, so even a single 00 byte fails here; empty input skips
  // the loop and gives 0.
  if (!v.empty() && v[0] == 0) return errCanonInt();
  uint64_t x = 0;
  for (uint8_t c : v) x = (x << 8) | c;
  out = x;
  return {};
}

common::Error RlpReader::u8(uint8_t& out) noexcept {
  ByteView v;
  if (auto e = bytes(v)) return e;
  if (v.size() > 1) return common::Error("rlp: input string too long for uint8");
  if (!v.empty() && v[0] == 0) return errCanonInt();
  out = v.empty() ? 0 : v[0];
  return {};
}

common::Error RlpReader::big(BigInt& out) {
  ByteView v;
  if (auto e = bytes(v)) return e;
  if (!v.empty() && v[0] == 0) return errCanonInt();
  out = BigInt::fromBytes(v);
  return {};
}

common::Error RlpReader::big(std::optional<BigInt>& out) {
  // Decoded into a local first, so a failure leaves `out` alone. On success `out` holds a value
  // even for the empty string: a number that RlpWriter wrote as absent does not come back as
  // absent.
  BigInt v;
  if (auto e = big(v)) return e;
  out = std::move(v);
  return {};
}

common::Error RlpReader::fixed(std::span<uint8_t> out) noexcept {
  ByteView v;
  if (auto e = bytes(v)) return e;
  // Both length checks come before the copy, so `out` is either filled completely or not touched.
  if (v.size() < out.size()) return common::errorf("rlp: input string too short for [{}]byte", out.size());
  if (v.size() > out.size()) return common::errorf("rlp: input string too long for [{}]byte", out.size());
  std::copy(v.begin(), v.end(), out.begin());
  return {};
}

common::Error RlpReader::optAddress(std::optional<std::array<uint8_t, 20>>& out) noexcept {
  ByteView v;
  if (auto e = bytes(v)) return e;
  if (v.empty()) {
    out.reset();
    return {};
  }
  if (v.size() != 20) return common::errorf("rlp: address of {} bytes (want 0 or 20)", v.size());
  out.emplace();
  std::copy(v.begin(), v.end(), out->begin());
  return {};
}

common::Error RlpReader::finish() const noexcept {
  if (atEnd()) return {};
  return common::Error(nested_ ? "rlp: input list has too many elements" : "rlp: input contains more than one value");
}

// ---- Generic items ----------------------------------------------------------

namespace {

// `out` must be a fresh item: for a list only isList and list are set, and str is not cleared. On
// failure it may hold part of the tree, which the callers discard.
common::Error decodeItem(const RlpValue& v, size_t depth, RlpItem& out) {
  if (v.kind != RlpKind::List) {
    out = RlpItem::String(v.content);
    return {};
  }
  // Bounds the recursion, since input can open a new level with very few bytes. The outermost list
  // has depth 0, so 1024 nested lists pass and one more fails; strings are not limited.
  if (depth >= kMaxRlpDepth) return common::errorf("rlp: lists nested deeper than {}", kMaxRlpDepth);
  out.isList = true;
  // Count the items first so that the list is allocated once (a framing
  // error stops the count; the pass below reports it in item order).
  size_t count = 0;
  for (RlpReader probe(v.content, true); !probe.atEnd(); ++count) {
    RlpValue child;
    if (probe.next(child)) break;
  }
  out.list.reserve(count);
  RlpReader items(v.content, true);
  while (!items.atEnd()) {
    RlpValue child;
    if (auto e = items.next(child)) return e;
    // The child is created in place and then filled, so no finished subtree has to be copied into
    // its parent.
    out.list.emplace_back();
    if (auto e = decodeItem(child, depth + 1, out.list.back())) return e;
  }
  return {};
}

}  // namespace

common::Result<RlpItem> DecodeRlpItem(common::ByteReader& r) {
  auto v = ReadRlpValue(r.rest());
  if (!v) return v.error();
  RlpItem item;
  if (auto e = decodeItem(*v, 0, item)) return e;
  // The reader moves only once the whole tree is built, which is what leaves it in place after any
  // failure.
  r.skip(v->size);
  return item;
}

common::Result<std::vector<RlpItem>> DecodeRlpList(common::ByteReader& r) {
  auto v = ReadRlpValue(r.rest());
  if (!v) return v.error();
  // Checked before the tree is built, and with the reader still at the value.
  if (v->kind != RlpKind::List) return errExpectedList();
  RlpItem item;
  if (auto e = decodeItem(*v, 0, item)) return e;
  r.skip(v->size);
  return std::move(item.list);
}

void EncodeRlpItem(RlpWriter& w, const RlpItem& item) {
  if (!item.isList) {
    w.bytes(item.str);
    return;
  }
  // Children land behind the mark, and endList then puts the prefix in front of them. The
  // recursion goes as deep as the tree; kMaxRlpDepth is not applied here.
  const size_t mark = w.beginList();
  for (const auto& child : item.list) EncodeRlpItem(w, child);
  w.endList(mark);
}

}  // namespace ethereum
