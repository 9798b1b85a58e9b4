// SPDX-License-Identifier: Apache-2.0
// Version-0 dictionary checksum: 31-byte pieces behind a zero byte, then the length.
#include "dictionary/padded_checksum.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace dictionary {

namespace {

constexpr size_t kLengthBlockBytes = 32;

[[noreturn]] void fatal(const char* msg) {
  std::fprintf(stderr, "%s\n", msg);
  std::abort();
}

}  // namespace

common::Hash32 ChecksumPaddedBytes(common::ByteView b, int64_t validLength, hash::Hasher& hsh, int fieldNbBits) {
  if (validLength < 0 || static_cast<uint64_t>(validLength) > b.size()) fatal("invalid length");
  // Fewer than 9 bits leave no byte per piece: the loop below would not advance.
  if (fieldNbBits < 9) fatal("invalid field size");
  const size_t blockSize = static_cast<size_t>(fieldNbBits + 7) / 8;
  const size_t usable = blockSize - 1;

  common::Bytes block(blockSize);
  for (size_t i = 0; i < b.size(); i += usable) {
    const size_t n = std::min(usable, b.size() - i);
    std::fill(block.begin(), block.end(), 0);
    std::copy_n(b.begin() + static_cast<long>(i), n, block.begin() + 1);
    (void)hsh.Write(block);  // below 2^248: a valid element for the hashers in use
  }
  common::Bytes length(kLengthBlockBytes, 0);
  for (size_t i = 0; i < 8; ++i) {
    length[kLengthBlockBytes - 1 - i] = static_cast<uint8_t>(static_cast<uint64_t>(validLength) >> (8 * i));
  }
  (void)hsh.Write(length);

  const common::Bytes sum = hsh.Sum({});
  common::Hash32 out{};
  std::copy_n(sum.begin(), std::min(sum.size(), out.size()), out.begin());
  return out;
}

}  // namespace dictionary
