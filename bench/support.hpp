// SPDX-License-Identifier: Apache-2.0
// Bench data: the bundled mainnet blocks.
#pragma once

#include <string>
#include <vector>

#include "common/io.hpp"

namespace benchsupport {

// The thirteen mainnet block files (raw RLP), in block order.
const std::vector<common::Bytes>& mainnetBlocks();
// The block bytes concatenated and cut or repeated to exactly n bytes.
common::Bytes mainnetBytes(size_t n);

}  // namespace benchsupport
