// SPDX-License-Identifier: Apache-2.0
// The check that a block read back from a blob is the block that went in.
#pragma once

#include <string>
#include <vector>

#include "common/io.hpp"

namespace testsupport {

// Decodes both RLP blocks and compares what a blob carries: the input's hash
// (stored as ParentHash) and time, and per transaction the type, nonce, gas,
// recipient, value, data, the signing payload (typed transactions), the
// sender in R against `senders` ("0x" + hex, one per transaction) and S = 1.
// `label` names the block in failure messages.
void expectBlockReadBack(const common::Bytes& item, const common::Bytes& input, const std::vector<std::string>& senders,
                         const std::string& label);

}  // namespace testsupport
