// Bit reader and bit writer, most significant bit first.
//
// BitReader reads a borrowed byte view as one bit stream: bit 7 of byte 0 is
// the first bit. readBits(n) returns the next n (0..64) bits as an unsigned
// number, first bit most significant. Failures are sticky: once a read asks
// for more bits than remain, the reader keeps that failure ("EOF"), consumes
// nothing more, and every further read yields 0.
//
// BitWriter appends to a caller-owned byte vector. Complete bytes go straight
// into the vector; up to 7 pending bits wait in an accumulator until align()
// pads them with zero bits. Writing into memory cannot fail, but the writer
// still has a sticky error slot so that sinks of other kinds fit the same
// interface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/error.hpp"
#include "common/io.hpp"

namespace common {

class BitReader {
 public:
  explicit BitReader(ByteView data) noexcept : data_(data) {}

  // Next n bits (n <= 64); 0 after a failure.
  uint64_t readBits(unsigned n) noexcept {
    if (err_ || n == 0) return 0;
    if (n > bitsLeft()) {
      err_ = ErrEOF();
      return 0;
    }
    uint64_t v = 0;
    while (n > 0) {
      const size_t byte = bitPos_ >> 3;
      const unsigned off = static_cast<unsigned>(bitPos_ & 7);
      const unsigned avail = 8 - off;
      const unsigned take = n < avail ? n : avail;
      const unsigned b = data_[byte];
      const uint64_t chunk = (b >> (avail - take)) & ((1u << take) - 1u);
      v = (v << take) | chunk;
      bitPos_ += take;
      n -= take;
    }
    return v;
  }

  // Next 8 bits at any bit position; false (and the sticky error) when fewer remain.
  bool readByte(uint8_t& out) noexcept {
    if (err_ || bitsLeft() < 8) {
      if (!err_) err_ = ErrEOF();
      out = 0;
      return false;
    }
    const size_t byte = bitPos_ >> 3;
    const unsigned off = static_cast<unsigned>(bitPos_ & 7);
    if (off == 0) {
      out = data_[byte];
    } else {
      out = static_cast<uint8_t>((data_[byte] << off) | (data_[byte + 1] >> (8 - off)));
    }
    bitPos_ += 8;
    return true;
  }

  // Whole bytes while byte-aligned (the position must be aligned); full-read
  // rules: "EOF" when nothing is left, "unexpected EOF" when cut short.
  Error readAlignedBytes(std::span<uint8_t> out) noexcept;

  size_t bitsLeft() const noexcept { return data_.size() * 8 - bitPos_; }
  size_t bitPosition() const noexcept { return bitPos_; }
  const Error& error() const noexcept { return err_; }
  bool failed() const noexcept { return err_.has(); }

 private:
  ByteView data_;
  size_t bitPos_ = 0;
  Error err_;
};

class BitWriter {
 public:
  explicit BitWriter(Bytes& out) noexcept : out_(&out) {}

  // Appends the low n bits (n <= 64) of v, most significant first.
  void writeBits(uint64_t v, unsigned n) {
    if (err_) return;
    while (n > 0) {
      const unsigned space = 8 - nbPending_;
      const unsigned take = n < space ? n : space;
      const uint64_t chunk = (v >> (n - take)) & ((uint64_t{1} << take) - 1);
      pending_ = static_cast<uint8_t>((pending_ << take) | chunk);
      nbPending_ += take;
      n -= take;
      if (nbPending_ == 8) {
        out_->push_back(pending_);
        pending_ = 0;
        nbPending_ = 0;
      }
    }
  }
  void writeByte(uint8_t b) { writeBits(b, 8); }

  // Pads the pending bits with zeros to a byte boundary; returns the number of
  // zero bits written (0..7).
  unsigned align() {
    if (nbPending_ == 0) return 0;
    const unsigned pad = 8 - nbPending_;
    writeBits(0, pad);
    return pad;
  }

  unsigned pendingBits() const noexcept { return nbPending_; }
  // Bits written so far, pending ones included.
  size_t bitLength() const noexcept { return out_->size() * 8 + nbPending_; }
  const Error& error() const noexcept { return err_; }
  void fail(Error e) {
    if (!err_) err_ = std::move(e);
  }
  Bytes& buffer() noexcept { return *out_; }

 private:
  Bytes* out_;
  uint8_t pending_ = 0;
  unsigned nbPending_ = 0;
  Error err_;
};

}  // namespace common
