// SPDX-License-Identifier: Apache-2.0
// Field-element packing: a byte stream cut into p-bit chunks, one chunk per
// word of whole bytes, so that every word read as a big-endian integer stays
// below 2^p and can serve as a prime-field element.
//
// Packed layout for a packing size p (252 and 254 in use, any p with
// 64k-7 <= p <= 64k works):
//   stream  = main input || additional inputs (in order) || 0xFF terminal
//             symbol (unless NoTerminalSymbol) || zero bits without end
//   dataNbBits = 8 * (input bytes + 1 if terminal) - lastByteNbUnusedBits
//   n words = ceil(dataNbBits / p), word i = stream bits [i*p, (i+1)*p)
//   each word = ceil(p/64) big-endian 64-bit groups; the first group holds
//   the first (p mod 64, or 64) bits in its low-order bits, every further
//   group the next 64 bits. At p = 254 the top two bits of every 32-byte word
//   are zero, at p = 252 the top four.
// The terminal symbol is the last non-zero byte of the unpacked bit stream,
// which is how UnpackAlign finds the end of the data.
//
// Options are small functions that adjust a packAlignSettings; they apply in
// the order given (the last one wins for the scalar fields). Additional
// inputs are views: the caller's bytes must outlive the call.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

#include "common/error.hpp"
#include "common/io.hpp"

namespace packing {

// Settings of one packing operation.
struct packAlignSettings {
  int64_t dataNbBits = 0;                         // meaningful bits, set by initialize
  uint8_t lastByteNbUnusedBits = 0;               // low bits of the last data byte that carry nothing
  bool noTerminalSymbol = false;                  // when false, 0xFF follows the data
  std::vector<common::ByteView> additionalInput;  // packed after the main input

  using Option = std::function<void(packAlignSettings&)>;
  // Applies the options in order, then sets dataNbBits for a main input of
  // `length` bytes. A negative bit count (more unused bits than data) is
  // taken as 0.
  void initialize(int64_t length, std::span<const Option> options);
};

using PackAlignOption = packAlignSettings::Option;

// No terminal symbol after the data.
PackAlignOption NoTerminalSymbol();
// Further inputs packed after the main input (views, not copies).
PackAlignOption WithAdditionalInput(std::span<const common::ByteView> data);
PackAlignOption WithAdditionalInput(std::initializer_list<common::ByteView> data);
// The n low bits of the last data byte carry no data.
PackAlignOption WithLastByteNbUnusedBits(uint8_t n);

// Bytes per packed word (ceil(p / 8)) and the data bits of a word's first
// 64-bit group (p mod 64, or 64).
constexpr int BytesPerElem(int packingSize) noexcept { return (packingSize + 7) / 8; }
constexpr int PackingSizeLastU64(int packingSize) noexcept { return packingSize % 64 == 0 ? 64 : packingSize % 64; }
// True for the sizes whose words are whole 64-bit groups: 64k-7 <= p <= 64k.
constexpr bool IsSupportedPackingSize(int packingSize) noexcept {
  return packingSize > 0 && BytesPerElem(packingSize) == 8 * ((packingSize + 63) / 64);
}

// Size in bytes of the packed output for a main input of length0 bytes, the
// additional inputs named by the options counted; reads no data. -1 for an
// unsupported packing size.
int64_t PackAlignSize(int64_t length0, int packingSize, std::span<const PackAlignOption> options = {});

// Writes the packed layout of `a` (and the additional inputs) to w and returns
// the number of bytes written (= PackAlignSize). On failure w may hold part of
// the output.
common::Result<int64_t> PackAlign(common::Writer& w, common::ByteView a, int packingSize,
                                  std::span<const PackAlignOption> options = {});
// Same, appending to out (which is left as it was on failure).
common::Result<int64_t> PackAlign(common::Bytes& out, common::ByteView a, int packingSize,
                                  std::span<const PackAlignOption> options = {});

// Reverses the packing: the stream bits of all words as bytes
// (ceil(words * p / 8) of them). Unless noTerminalSymbol, the last non-zero
// byte must be 0xFF; it and everything after it are cut off.
common::Result<common::Bytes> UnpackAlign(common::ByteView r, int packingSize, bool noTerminalSymbol);
// The same into `out`, used as storage: the result is its first n bytes, n
// returned; its size only grows and the bytes after n are unspecified.
common::Result<size_t> UnpackAlignInto(common::ByteView r, int packingSize, bool noTerminalSymbol, common::Bytes& out);

// Option lists written inline: PackAlign(out, header, 254, WithAdditionalInput({stream})).
template <typename... Opts>
requires(sizeof...(Opts) > 0 && (std::convertible_to<Opts, PackAlignOption> && ...)) int64_t
    PackAlignSize(int64_t length0, int packingSize, Opts&&... opts) {
  const PackAlignOption list[] = {PackAlignOption(std::forward<Opts>(opts))...};
  return PackAlignSize(length0, packingSize, std::span<const PackAlignOption>(list));
}
template <typename Sink, typename... Opts>
requires(sizeof...(Opts) > 0 && (std::convertible_to<Opts, PackAlignOption> &&
                                 ...)) common::Result<int64_t> PackAlign(Sink& out, common::ByteView a, int packingSize,
                                                                         Opts&&... opts) {
  const PackAlignOption list[] = {PackAlignOption(std::forward<Opts>(opts))...};
  return PackAlign(out, a, packingSize, std::span<const PackAlignOption>(list));
}

}  // namespace packing
