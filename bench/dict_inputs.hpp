// SPDX-License-Identifier: Apache-2.0
// Training inputs for the dictionary benchmarks and measurements.
//
// Payload forms of the mainnet blocks (type-3 transactions dropped, exactly
// as the compressor encodes them), and large training sets made from them:
// copy c of a block payload has every byte whose (offset, c) hash falls in
// one of 61 slots changed, so no two copies are equal, grams recur across
// copies as they do across real blocks, and each copy keeps noise of its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "blob/v1/encode.hpp"
#include "common/io.hpp"
#include "ethereum/codec.hpp"
#include "support.hpp"

namespace benchdict {

// Payload of one RLP block with its blob transactions dropped; aborts on a
// block that does not decode (bench inputs are fixed).
inline common::Bytes payloadOf(common::ByteView rlp) {
  auto b = ethereum::DecodeBlockRlp(rlp);
  if (!b) std::abort();
  auto& txs = b->Transactions;
  txs.erase(std::remove_if(txs.begin(), txs.end(),
                           [](const ethereum::Transaction& t) { return t.Type() == ethereum::kBlobTxType; }),
            txs.end());
  common::Bytes out;
  if (auto e = blob::v1::EncodeBlockForCompression(*b, out)) std::abort();
  return out;
}

inline const std::vector<common::Bytes>& mainnetPayloads() {
  static const std::vector<common::Bytes> p = [] {
    std::vector<common::Bytes> out;
    for (const auto& rlp : benchsupport::mainnetBlocks()) out.push_back(payloadOf(rlp));
    return out;
  }();
  return p;
}

// About n bytes of distinct samples made from the mainnet payloads.
inline std::vector<common::Bytes> largeTrainingSet(size_t n) {
  std::vector<common::Bytes> out;
  size_t total = 0;
  for (uint32_t c = 0; total < n; ++c) {
    for (const auto& p : mainnetPayloads()) {
      common::Bytes s = p;
      for (size_t k = 0; k < s.size(); ++k) {
        if ((static_cast<uint32_t>(k) * 2654435761u + c * 40503u) % 61u == 0) s[k] = static_cast<uint8_t>(s[k] + c + 1);
      }
      total += s.size();
      out.push_back(std::move(s));
      if (total >= n) break;
    }
  }
  return out;
}

inline std::vector<common::ByteView> views(const std::vector<common::Bytes>& v) { return {v.begin(), v.end()}; }

}  // namespace benchdict
