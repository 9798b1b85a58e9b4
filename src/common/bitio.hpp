// SPDX-License-Identifier: Apache-2.0
// Bit reader and bit writer, most significant bit first.
//
// BitReader reads a borrowed byte view as one bit stream: bit 7 of byte 0 is
// the first bit. It is the one reader of the decoders, with two ways in:
//   - checked: readBits(n) returns the next n (0..64) bits as an unsigned
//     number, first bit most significant. Failures are sticky: once a read
//     asks for more bits than remain, the reader keeps that failure ("EOF"),
//     consumes nothing more, and every further read yields 0.
//   - fast (the LZSS decoders' symbol loops): refill() tops a 64-bit buffer
//     up to at least 56 bits (one unaligned 8-byte big-endian load while 8
//     input bytes remain, byte by byte near the end), and take(k) removes the
//     next k bits; the caller checks bitsLeft() before it takes, so no read
//     goes past the data. A refill may load bits beyond those it counts; the
//     next refill loads the same stream bits again, so or-ing them in is
//     harmless.
// `buf_` holds the next `cnt_` stream bits left-aligned; `pos_` is the next
// byte to load.
// BitWriter appends to a caller-owned byte vector. Bits gather in a 64-bit
// accumulator (right-aligned, fewer than 64 pending); whenever it fills, the
// whole word goes into the vector as 8 big-endian bytes, so a write costs a
// shift and an or, and a store only once per 64 bits. align() pads the
// pending bits with zero bits to a byte boundary and moves them into the
// vector: the vector holds the whole stream only after align(). Writing into
// memory cannot fail, but the writer still has a sticky error slot so that
// sinks of other kinds fit the same interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/error.hpp"
#include "common/io.hpp"

namespace common {

class BitReader {
 public:
  explicit BitReader(ByteView data) noexcept : p_(data.data()), n_(data.size()) {}

  // ---- checked reads ----

  // Next n bits (n <= 64); 0 after a failure.
  uint64_t readBits(unsigned n) noexcept {
    if (err_ || n == 0) return 0;
    if (n > bitsLeft()) {
      err_ = ErrEOF();
      return 0;
    }
    refill();
    if (n <= kMinRefill) return take(n);
    const uint64_t hi = take(kHalfWord);
    refill();
    return (hi << (n - kHalfWord)) | take(n - kHalfWord);
  }

  // Next 8 bits at any bit position; false (and the sticky error) when fewer remain.
  bool readByte(uint8_t& out) noexcept {
    if (err_ || bitsLeft() < 8) {
      if (!err_) err_ = ErrEOF();
      out = 0;
      return false;
    }
    refill();
    out = static_cast<uint8_t>(take(8));
    return true;
  }

  [[nodiscard]] const Error& error() const noexcept { return err_; }
  [[nodiscard]] bool failed() const noexcept { return err_.has(); }

  // ---- fast path ----

  [[nodiscard]] uint64_t bitsLeft() const noexcept { return uint64_t{n_ - pos_} * 8 + cnt_; }
  // Bits in the buffer: take(k) needs k of them.
  [[nodiscard]] unsigned buffered() const noexcept { return cnt_; }

  // Tops the buffer up to at least 56 bits, or to every bit left.
  void refill() noexcept {
    if (pos_ + 8 <= n_) {
      uint64_t w;
      std::memcpy(&w, p_ + pos_, 8);
      w = __builtin_bswap64(w);
      buf_ |= w >> cnt_;
      const unsigned bytes = (63 - cnt_) >> 3;
      pos_ += bytes;
      cnt_ += bytes * 8;
    } else {
      while (cnt_ <= kMinRefill && pos_ < n_) {
        buf_ |= uint64_t{p_[pos_++]} << (kMinRefill - cnt_);
        cnt_ += 8;
      }
    }
  }

  // The next k bits, 1 <= k <= the buffered count (56 after a refill that
  // had them); the caller checked availability.
  uint64_t take(unsigned k) noexcept {
    const uint64_t v = buf_ >> (64 - k);
    buf_ <<= k;
    cnt_ -= k;
    return v;
  }

 private:
  static constexpr unsigned kMinRefill = 56;
  static constexpr unsigned kHalfWord = 32;

  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
  uint64_t buf_ = 0;
  unsigned cnt_ = 0;
  Error err_;
};

class BitWriter {
 public:
  explicit BitWriter(Bytes& out) noexcept : out_(&out) {}

  // Appends the low n bits (n <= 64) of v, most significant first.
  void writeBits(uint64_t v, unsigned n) {
    if (err_ || n == 0) return;
    if (n < kWordBits) v &= (uint64_t{1} << n) - 1;
    const unsigned space = kWordBits - nbPending_;  // 1..64
    if (n < space) {
      pending_ = (pending_ << n) | v;
      nbPending_ += n;
      return;
    }
    // Fill the word, store it, keep the rest of v.
    const unsigned rest = n - space;
    const uint64_t word = (space == kWordBits ? 0 : pending_ << space) | (v >> rest);
    storeWord(word);
    pending_ = rest == 0 ? 0 : v & ((uint64_t{1} << rest) - 1);
    nbPending_ = rest;
  }
  void writeByte(uint8_t b) { writeBits(b, 8); }

  // Pads the pending bits with zeros to a byte boundary and moves them into
  // the vector; returns the number of zero bits written (0..7).
  unsigned align() {
    const unsigned pad = (8 - nbPending_ % 8) % 8;
    pending_ <<= pad;
    nbPending_ += pad;
    for (unsigned left = nbPending_; left > 0; left -= 8) {
      out_->push_back(static_cast<uint8_t>(pending_ >> (left - 8)));
    }
    pending_ = 0;
    nbPending_ = 0;
    return pad;
  }

  // Bits written so far, pending ones included.
  [[nodiscard]] size_t bitLength() const noexcept { return out_->size() * 8 + nbPending_; }
  [[nodiscard]] const Error& error() const noexcept { return err_; }
  void fail(Error e) {
    if (!err_) err_ = std::move(e);
  }

 private:
  static constexpr unsigned kWordBits = 64;
  static constexpr size_t kWordBytes = 8;

  void storeWord(uint64_t word) {
    const size_t at = out_->size();
    out_->resize(at + kWordBytes);
    word = __builtin_bswap64(word);
    std::memcpy(out_->data() + at, &word, kWordBytes);
  }

  Bytes* out_;
  uint64_t pending_ = 0;  // nbPending_ bits, right-aligned
  unsigned nbPending_ = 0;
  Error err_;
};

}  // namespace common
