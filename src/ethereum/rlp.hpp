// SPDX-License-Identifier: Apache-2.0
// RLP (Ethereum's recursive length prefix) encoding and decoding.
//
// Layout of one value, by its first byte b:
//   b < 0x80            the single byte b itself (a 1-byte string)
//   0x80..0xB7          a string of b - 0x80 bytes (0 to 55) follows
//   0xB8..0xBF          b - 0xB7 length bytes (big-endian), then the string
//   0xC0..0xF7          a list whose items take b - 0xC0 bytes (0 to 55)
//   0xF8..0xFF          b - 0xF7 length bytes, then the list's items
//
// The decoder enforces canonical framing, as standard Ethereum decoders do: a
// single byte below 0x80 is never wrapped as 0x81 xx, a length below 56 never
// uses the long form, a long-form length has no leading zero byte, and a value
// never runs past its enclosing list. Integers read through RlpReader must
// also be minimal (no leading zero byte).
//
// Two decoding interfaces:
//   - RlpReader walks one level of a value at a time, for the fixed layouts of
//     blocks and transactions (no recursion over the input's own nesting);
//   - DecodeRlpItem / DecodeRlpList build a tree of RlpItem for the generic
//     payload decoders; nesting deeper than kMaxRlpDepth fails cleanly.
//
// RlpWriter appends encodings to a byte vector; a list (or a string wrapping
// encoded data) is opened with a mark and closed by inserting its prefix.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/error.hpp"
#include "common/io.hpp"
#include "ethereum/bigint.hpp"

namespace ethereum {

using common::Bytes;
using common::ByteView;

// Deepest nesting of lists that the generic item decoder accepts.
inline constexpr size_t kMaxRlpDepth = 1024;

// ---- Encoding -------------------------------------------------------------

class RlpWriter {
 public:
  explicit RlpWriter(Bytes& out) noexcept : out_(out) {}

  void bytes(ByteView b);
  void u64(uint64_t v);
  void big(const BigInt& v) { bytes(v.bytes()); }
  // An absent number encodes as zero (the empty string).
  void big(const std::optional<BigInt>& v) { bytes(v ? v->bytes() : ByteView{}); }
  // One raw byte (a type byte in front of a list).
  void rawByte(uint8_t b) { out_.push_back(b); }
  // Already-encoded RLP, copied as it is.
  void raw(ByteView b) { out_.insert(out_.end(), b.begin(), b.end()); }

  // Everything written between beginList() and endList(mark) becomes one list.
  [[nodiscard]] size_t beginList() const noexcept { return out_.size(); }
  void endList(size_t mark) { closeAt(mark, 0xC0); }
  // Everything written between beginString() and endString(mark) becomes one
  // byte string (used for typed transactions inside a block).
  [[nodiscard]] size_t beginString() const noexcept { return out_.size(); }
  void endString(size_t mark);

 private:
  void closeAt(size_t mark, uint8_t base);
  Bytes& out_;
};

// Appends the prefix of a string (base 0x80) or list (base 0xC0) of n bytes.
void AppendRlpPrefix(Bytes& out, size_t n, uint8_t base);

// ---- Framing-level decoding -------------------------------------------------

enum class RlpKind : uint8_t { Byte, String, List };

// One value's framing: kind, content (string bytes or list payload) and the
// total size of the encoding.
struct RlpValue {
  RlpKind kind = RlpKind::String;
  ByteView content;
  size_t size = 0;
};

// Reads the framing of the value at the start of `in`. `nested` selects the
// error for a value longer than `in` (inside a list, or at the top level).
// Empty input fails with common::ErrEOF(); a cut header with ErrUnexpectedEOF().
common::Result<RlpValue> ReadRlpValue(ByteView in, bool nested = false) noexcept;

// Sequential reader over the items of one list (or over a top-level input).
class RlpReader {
 public:
  explicit RlpReader(ByteView in, bool nested = false) noexcept : in_(in), nested_(nested) {}

  [[nodiscard]] bool atEnd() const noexcept { return pos_ >= in_.size(); }
  [[nodiscard]] size_t position() const noexcept { return pos_; }

  // The next value, whatever its kind.
  common::Error next(RlpValue& v) noexcept;
  // The next value must be a list; `items` reads its content.
  common::Error list(RlpReader& items) noexcept;
  // The next value must be a string (including the single-byte form).
  common::Error bytes(ByteView& out) noexcept;
  common::Error bytes(Bytes& out);
  // Minimal unsigned integers.
  common::Error u64(uint64_t& out) noexcept;
  common::Error u8(uint8_t& out) noexcept;
  common::Error big(BigInt& out);
  common::Error big(std::optional<BigInt>& out);
  // A string of exactly out.size() bytes.
  common::Error fixed(std::span<uint8_t> out) noexcept;
  // The empty string (absent) or exactly 20 bytes.
  common::Error optAddress(std::optional<std::array<uint8_t, 20>>& out) noexcept;
  // Fails when items are left ("too many elements").
  common::Error finish() const noexcept;

 private:
  ByteView in_;
  size_t pos_ = 0;
  bool nested_;
};

// ---- Generic items ----------------------------------------------------------

// A decoded RLP item: a byte string, or a list of items.
struct RlpItem {
  bool isList = false;
  Bytes str;                  // the string's bytes (when !isList)
  std::vector<RlpItem> list;  // the items (when isList)

  static RlpItem String(ByteView b) { return RlpItem{false, Bytes(b.begin(), b.end()), {}}; }
  static RlpItem List(std::vector<RlpItem> items) { return RlpItem{true, {}, std::move(items)}; }
};

// Decodes one RLP value at the reader's position and moves the reader right
// after it. Only the framing is checked. On failure the reader is left where
// it was.
common::Result<RlpItem> DecodeRlpItem(common::ByteReader& r);
// As DecodeRlpItem, but the value must be a list; returns its items.
common::Result<std::vector<RlpItem>> DecodeRlpList(common::ByteReader& r);

// Encodes an item tree (the inverse of DecodeRlpItem).
void EncodeRlpItem(RlpWriter& w, const RlpItem& item);

}  // namespace ethereum
