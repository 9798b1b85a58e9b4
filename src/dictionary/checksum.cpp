// SPDX-License-Identifier: Apache-2.0
// Dictionary checksum by blob version.
#include "dictionary/checksum.hpp"

#include "dictionary/padded_checksum.hpp"
#include "packing/checksum.hpp"

namespace dictionary {

common::Result<common::Hash32> Checksum(common::ByteView dict, uint16_t version) {
  switch (version) {
    case 0: {
      auto h = hash::MIMC_BLS12_377.New();
      return ChecksumPaddedBytes(dict, static_cast<int64_t>(dict.size()), *h, kPaddedFieldNbBits);
    }
    case 1: return packing::MiMCChecksumPackedData(dict, 8);
    default: return common::Error("unsupported version");
  }
}

}  // namespace dictionary
