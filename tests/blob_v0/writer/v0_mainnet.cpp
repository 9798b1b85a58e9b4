// SPDX-License-Identifier: Apache-2.0
// The bundled mainnet blocks as v0 content (see MainnetV0Content in
// v0_writer.hpp); reads the fixtures, so it is built into the tests' writer
// only.
#include <map>
#include <stdexcept>
#include <variant>

#include "blob_v0/writer/v0_writer.hpp"
#include "common/hex.hpp"
#include "ethereum/codec.hpp"
#include "support/fixtures.hpp"

namespace v0test {

namespace {

// The record as a v0 reader builds it: no chain id and no signature.
ethereum::TxData stripped(const ethereum::TxData& d) {
  ethereum::TxData out = d;
  std::visit(
      [](auto& t) {
        using T = std::decay_t<decltype(t)>;
        // The branch is discarded at compile time for LegacyTx, so the ChainID access is compiled
        // only for the other alternatives.
        if constexpr (!std::is_same_v<T, ethereum::LegacyTx>) t.ChainID.reset();
        t.V.reset(), t.R.reset(), t.S.reset();
      },
      out);
  return out;
}

constexpr size_t kBlocksPerBatch = 5;

MainnetContent buildMainnet() {
  std::map<std::pair<std::string, int>, ethereum::EthAddress> senders;
  for (const auto& line : testsupport::mainnetSenders()) {
    auto raw = common::fromHex(line.sender);
    // The length must be checked before the copy below, which writes as many bytes as the line
    // decodes to.
    if (!raw || raw->size() != 20) throw std::runtime_error("bad sender line");
    ethereum::EthAddress a;
    std::copy(raw->begin(), raw->end(), a.begin());
    senders[{line.file, line.txIndex}] = a;
  }
  MainnetContent m;
  for (const auto& file : testsupport::mainnetBlockFiles()) {
    auto block = ethereum::DecodeBlockRlp(testsupport::readFixture(file));
    if (!block) throw std::runtime_error(file + ": " + block.error().text());
    // Sender lines are keyed by bare file name, so "mainnet/14764013.rlp" becomes "14764013.rlp";
    // a name without a slash stays whole.
    const std::string name = file.substr(file.find('/') + 1);
    blob::rebuild::DecodedBlockData want;
    want.Timestamp = block->Time();
    std::vector<Bytes> txs;
    for (size_t i = 0; i < block->Transactions.size(); ++i) {
      const auto& tx = block->Transactions[i];
      if (tx.Type() > ethereum::kDynamicFeeTxType) continue;
      // The index counts the skipped transactions too, because senders are keyed by position in
      // the full block. A missing entry makes at() throw.
      const auto from = senders.at({name, static_cast<int>(i)});
      txs.push_back(EncodeV0Tx(tx, from));
      want.Froms.push_back(from);
      want.Txs.push_back(stripped(tx.Inner()));
    }
    const Bytes payload = BlockPayloadV0(want.Timestamp, txs);
    // A batch is opened only when a block is about to go in, so none is left empty: 13 blocks give
    // batches of 5, 5 and 3.
    if (m.table.empty() || m.table.back().size() == kBlocksPerBatch) m.table.emplace_back();
    // HeaderV0 stores this length in three bytes, so a payload has to stay below 2^24 bytes.
    m.table.back().push_back(static_cast<uint32_t>(payload.size()));
    m.content.insert(m.content.end(), payload.begin(), payload.end());
    m.want.push_back(std::move(want));
  }
  return m;
}

}  // namespace

const MainnetContent& MainnetV0Content() {
  // Built on the first call and shared afterwards; if the build throws, the next call tries again.
  static const MainnetContent m = buildMainnet();
  return m;
}

}  // namespace v0test
