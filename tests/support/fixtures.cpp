// SPDX-License-Identifier: Apache-2.0
#include "support/fixtures.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/file.hpp"

namespace testsupport {

// Resolves fixture names against the BLOB_FIXTURES_DIR macro and loads their bytes for tests. The
// block list drives the concatenation, which reads each file through readFixture, while the sender
// table is parsed from its own text file. List, concatenation and table are function-local
// statics: built on the first call, then shared by const reference.
std::string fixturePath(const std::string& relative) { return std::string(BLOB_FIXTURES_DIR) + "/" + relative; }

common::Bytes readFixture(const std::string& relative) {
  auto r = common::readFile(fixturePath(relative));
  if (!r) {
    // ADD_FAILURE is non-fatal: the test is marked failed but keeps running, so callers must cope
    // with empty bytes.
    ADD_FAILURE() << r.error().text();
    return {};
  }
  return std::move(r).value();
}

const std::vector<std::string>& mainnetBlockFiles() {
  static const std::vector<std::string> files = {"mainnet/14764013.rlp", "mainnet/15537393.rlp", "mainnet/15537394.rlp",
                                                 "mainnet/15547621.rlp", "mainnet/17034869.rlp", "mainnet/17034870.rlp",
                                                 "mainnet/17062257.rlp", "mainnet/19426586.rlp", "mainnet/19426587.rlp",
                                                 "mainnet/22162263.rlp", "mainnet/22431083.rlp", "mainnet/22431084.rlp",
                                                 "mainnet/22869878.rlp"};
  return files;
}

const common::Bytes& mainnetRlpConcat() {
  static const common::Bytes all = [] {
    common::Bytes out;
    for (const auto& f : mainnetBlockFiles()) {
      const common::Bytes b = readFixture(f);
      out.insert(out.end(), b.begin(), b.end());
    }
    return out;
  }();
  return all;
}

const std::vector<SenderLine>& mainnetSenders() {
  static const std::vector<SenderLine> lines = [] {
    std::vector<SenderLine> out;
    std::ifstream in(fixturePath("mainnet/senders.txt"));
    std::string line;
    while (std::getline(in, line)) {
      // The empty() test has to come first, as it guards line[0].
      if (line.empty() || line[0] == '#') continue;
      std::istringstream ls(line);
      SenderLine s;
      // Fields are separated by white space and must stand in this order.
      ls >> s.file >> s.txIndex >> s.txType >> s.sender;
      out.push_back(s);
    }
    return out;
  }();
  return lines;
}

}  // namespace testsupport
