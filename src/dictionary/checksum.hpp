// SPDX-License-Identifier: Apache-2.0
// Dictionary checksums by blob version. Both forms are 32 bytes, the
// canonical output of MiMC over the BLS12-377 scalar field:
//   version 0: ChecksumPaddedBytes(dict, len, MiMC, 255), the dictionary in
//              31-byte pieces behind a zero byte, then its length;
//   version 1: MiMCChecksumPackedData(dict, 8), the 252-bit packing of the
//              dictionary followed by the terminal symbol.
#pragma once

#include <cstdint>

#include "common/error.hpp"
#include "common/io.hpp"
#include "common/keccak.hpp"

namespace dictionary {

// "unsupported version" for a version other than 0 and 1. Answers for the
// same version and bytes come from a process-wide cache of the last few
// (compared byte for byte), so contexts opened on one dictionary pay once.
common::Result<common::Hash32> Checksum(common::ByteView dict, uint16_t version);

}  // namespace dictionary
