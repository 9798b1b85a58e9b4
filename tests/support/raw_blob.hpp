// SPDX-License-Identifier: Apache-2.0
// Hand-made v1 blobs whose stream is stored uncompressed, for tests of the
// reading side that need content the compressor would never produce.
#pragma once

#include <cstdint>
#include <vector>

#include "common/io.hpp"
#include "common/keccak.hpp"

namespace testsupport {

// A packed (254-bit) v1 blob: a header naming `dictChecksum` with the given
// batch sizes, then a raw stream holding `content`. A failure to write is a
// test failure.
common::Bytes rawStreamBlob(const common::Hash32& dictChecksum, const std::vector<int64_t>& batches,
                            const common::Bytes& content);

}  // namespace testsupport
