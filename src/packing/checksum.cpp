// SPDX-License-Identifier: Apache-2.0
// MiMC checksum of data packed at 252 bits per word.
#include "packing/checksum.hpp"

#include <vector>

#include "hash/hash.hpp"

namespace packing {

// Reduces the input to plain bytes with an exact bit count, repacks those bits into 252-bit words
// and returns the MiMC hash of the words.
common::Result<common::Hash32> MiMCChecksumPackedData(common::ByteView data, int inputPackingSize,
                                                      std::span<const PackAlignOption> hashPackingOptions) {
  int64_t dataNbBits = 8 * static_cast<int64_t>(data.size());
  common::Bytes unpacked;
  if (inputPackingSize % 8 != 0) {
    const int inputBytesPerElem = BytesPerElem(inputPackingSize);
    auto r = UnpackAlign(data, inputPackingSize, true);
    if (!r) return r.error();
    // At 254, 64 bytes are 2 words, so 508 data bits, and 4 bits of the last unpacked byte are
    // unused.
    dataNbBits = static_cast<int64_t>(data.size()) / inputBytesPerElem * inputPackingSize;
    unpacked = std::move(r).value();
    // data now views unpacked, which must stay alive until PackAlign has read it.
    data = unpacked;
  }
  const auto lastByteNbUnusedBits = static_cast<uint8_t>((8 - dataNbBits % 8) % 8);

  std::vector<PackAlignOption> options(hashPackingOptions.begin(), hashPackingOptions.end());
  // Options apply in order and this one overwrites the field, so it has to come last.
  options.push_back(WithLastByteNbUnusedBits(lastByteNbUnusedBits));
  common::Bytes packed;
  if (auto n = PackAlign(packed, data, kChecksumPackingSize, options); !n) return n.error();

  auto h = hash::MIMC_BLS12_377.New();
  (void)h->Write(packed);  // every word is below 2^252 < r: cannot fail
  const common::Bytes sum = h->Sum({});
  common::Hash32 out{};
  std::copy(sum.begin(), sum.end(), out.begin());
  return out;
}

}  // namespace packing
