// SPDX-License-Identifier: Apache-2.0
// Units of several EIP-4844 blobs; the layout is told in unit.hpp.
#include "packing/unit.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <new>

#include "common/ctext.hpp"

namespace packing {

namespace {

// r = 52435875175126190479447740508185965837690552500527637822603658699938581184513,
// big-endian.
constexpr std::array<uint8_t, kEip4844WordSize> kBls12381Modulus = {
    0x73, 0xed, 0xa7, 0x53, 0x29, 0x9d, 0x7d, 0x48, 0x33, 0x39, 0xd8, 0x08, 0x09, 0xa1, 0xd8, 0x05,
    0x53, 0xbd, 0xa4, 0x02, 0xff, 0xfe, 0x5b, 0xfe, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x01};

// Index of the first word of data not below the modulus, or -1.
long firstBadWord(common::ByteView data) noexcept {
  // A trailing piece shorter than a word would be skipped here, so both callers check for a whole
  // number of words first.
  for (size_t w = 0; w + kEip4844WordSize <= data.size(); w += kEip4844WordSize) {
    if (!BelowBls12381Modulus(data.data() + w)) return static_cast<long>(w / kEip4844WordSize);
  }
  return -1;
}

}  // namespace

bool BelowBls12381Modulus(const uint8_t* word) noexcept {
  // With the most significant byte first, the byte order memcmp uses is the numeric order. The
  // modulus itself compares equal and is refused, while a word whose top two bits are zero starts
  // with at most 0x3f and passes on its first byte.
  return std::memcmp(word, kBls12381Modulus.data(), kEip4844WordSize) < 0;
}

common::Result<common::Bytes> SplitUnit(common::ByteView blob, int k) {
  using common::ErrorCode;
  if (k < 1 || k > kMaxBlobsPerUnit) {
    return common::errorf(ErrorCode::InvalidArgument, "blobs per unit must be between 1 and {}, not {}",
                          kMaxBlobsPerUnit, k);
  }
  // The range check on k comes before this cast, since a negative k would turn into a huge size.
  const size_t size = static_cast<size_t>(k) * kEip4844BlobSize;
  if (blob.size() % kEip4844WordSize != 0) {
    return common::errorf(ErrorCode::InvalidArgument, "a blob of {} bytes is not whole 32-byte words", blob.size());
  }
  if (blob.size() > size) {
    return common::errorf(ErrorCode::InvalidArgument, "a blob of {} bytes does not fit {} blobs of {} bytes",
                          blob.size(), k, kEip4844BlobSize);
  }
  // Only the input words need the test: the padding added below is zero words, which are below the
  // modulus.
  if (const long w = firstBadWord(blob); w >= 0) {
    return common::errorf(ErrorCode::InvalidArgument, "word {} is not below the BLS12-381 scalar field modulus", w);
  }
  // The zero fill is the padding, so an empty blob gives k blobs of zeros.
  common::Bytes out(size, 0);
  std::copy(blob.begin(), blob.end(), out.begin());
  return out;
}

common::Result<common::Bytes> JoinUnit(common::ByteView blobs) {
  using common::ErrorCode;
  // Emptiness is tested by itself because 0 is a multiple of the blob size and would pass the
  // remainder test.
  if (blobs.empty() || blobs.size() % kEip4844BlobSize != 0 ||
      blobs.size() > static_cast<size_t>(kMaxBlobsPerUnit) * kEip4844BlobSize) {
    return common::errorf(ErrorCode::InvalidArgument, "a unit of {} bytes is not 1 to {} blobs of {} bytes",
                          blobs.size(), kMaxBlobsPerUnit, kEip4844BlobSize);
  }
  if (const long w = firstBadWord(blobs); w >= 0) {
    // A blob has 131072 / 32 = 4096 words, so unit word 5000 is reported as blob 1, word 904.
    constexpr long kWordsPerBlob = static_cast<long>(kEip4844BlobSize / kEip4844WordSize);
    return common::errorf(ErrorCode::CorruptBlob,
                          "blob {} of the unit: word {} is not below the BLS12-381 scalar field modulus",
                          w / kWordsPerBlob, w % kWordsPerBlob);
  }
  size_t end = blobs.size();
  // The end moves by whole words from a multiple of 32, so the subtraction cannot wrap. Zero bytes
  // inside the last non-zero word stay, and a unit of zeros only gives an empty result.
  while (end > 0 && std::all_of(blobs.begin() + static_cast<std::ptrdiff_t>(end - kEip4844WordSize),
                                blobs.begin() + static_cast<std::ptrdiff_t>(end), [](uint8_t b) { return b == 0; })) {
    end -= kEip4844WordSize;
  }
  return common::Bytes(blobs.begin(), blobs.begin() + static_cast<std::ptrdiff_t>(end));
}

int64_t UnitCall(bool join, const uint8_t* in, size_t len, int k, uint8_t* out, size_t cap, char** err,
                 int* code) noexcept {
  if (err != nullptr) *err = nullptr;
  if (code != nullptr) *code = 0;
  const auto fail = [&](const common::Error& e) {
    if (err != nullptr) *err = common::mallocText(e);
    if (code != nullptr) *code = common::CErrorCode(e);
    return int64_t{-1};
  };
  // NULL with length 0 counts as empty input: SplitUnit pads it, JoinUnit refuses it.
  if (in == nullptr && len != 0) {
    return fail(common::errorf(common::ErrorCode::InvalidArgument, "invalid input: NULL pointer with length {}", len));
  }
  try {
    const common::ByteView data(in, in == nullptr ? 0 : len);
    auto r = join ? JoinUnit(data) : SplitUnit(data, k);
    if (!r) return fail(r.error());
    // A result larger than cap is not copied, yet its size is returned, so the caller must compare
    // the two. With k = 2 and cap 131072 the call returns 262144 and leaves out untouched; cap 0
    // asks for the size alone, and out may then be NULL.
    if (!r->empty() && r->size() <= cap) {
      if (out == nullptr)
        return fail(common::Error(common::ErrorCode::InvalidArgument, "invalid output: NULL pointer"));
      std::copy(r->begin(), r->end(), out);
    }
    return static_cast<int64_t>(r->size());
  } catch (const std::bad_alloc&) {
    return fail(common::Error(common::ErrorCode::OutOfMemory, "out of memory"));
  } catch (const std::exception& e) {
    return fail(common::Error(common::ErrorCode::Internal, e.what()));
  }
}

}  // namespace packing
