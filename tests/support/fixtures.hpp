// SPDX-License-Identifier: Apache-2.0
// Test fixtures: the bundled mainnet blocks and their senders.
#pragma once

#include <string>
#include <vector>

#include "common/io.hpp"

namespace testsupport {

// Absolute path of a file under tests/fixtures.
std::string fixturePath(const std::string& relative);
// Content of a file under tests/fixtures (the test fails when it is missing).
common::Bytes readFixture(const std::string& relative);

// The thirteen mainnet block files, in block order ("mainnet/14764013.rlp", ...).
const std::vector<std::string>& mainnetBlockFiles();
// The thirteen block files' RLP bytes back to back (about 1.1 MB of real data).
const common::Bytes& mainnetRlpConcat();

struct SenderLine {
  std::string file;  // "14764013.rlp"
  int txIndex;
  int txType;
  std::string sender;  // "0x..." lowercase
};
// Every line of mainnet/senders.txt.
const std::vector<SenderLine>& mainnetSenders();

}  // namespace testsupport
