// SPDX-License-Identifier: Apache-2.0
// blobtool senders: the sender of every transaction of RLP blocks.
//
// One line per transaction: block number, index in the block, type, and the
// sender address (0x-prefixed lowercase hex) or, where it cannot be derived,
// the error text as the compressor would report it. --payload adds the hex of
// the transaction's signing payload (or "-" when there is none).
#include <fmt/format.h>

#include "blocks_input.hpp"
#include "command.hpp"
#include "common/hex.hpp"
#include "ethereum/codec.hpp"
#include "ethereum/signature.hpp"
#include "ethereum/tx_encoding.hpp"
#include "options.hpp"

namespace blobtool {
namespace {

constexpr std::string_view kName = "senders";

int runSenders(const Args& args) {
  Options opt({}, {"--payload"});
  if (auto e = opt.parse(args); !e.empty()) return usageError(kName, e);
  const bool withPayload = opt.has("--payload");
  const auto& paths = opt.positional();
  if (paths.empty()) return usageError(kName, "no block file given (- reads stdin)");
  auto blocks = readBlocks(paths);
  if (!blocks) return dataError(kName, blocks.error().text());
  for (const auto& in : *blocks) {
    auto block = ethereum::DecodeBlockRlp(in.rlp);
    if (!block) return dataError(kName, fmt::format("{}: {}", in.source, block.error().text()));
    const std::string number = block->Head.Number.toDecimal();
    for (size_t i = 0; i < block->Transactions.size(); ++i) {
      const auto& tx = block->Transactions[i];
      auto from = ethereum::GetFrom(tx);
      const std::string sender = from ? fmt::format("0x{}", common::toHex(*from)) : from.error().text();
      if (withPayload) {
        auto payload = ethereum::EncodeTxForSigning(tx);
        fmt::print("{} {} {} {} {}\n", number, i, tx.Type(), sender, payload ? common::toHex(*payload) : "-");
      } else {
        fmt::print("{} {} {} {}\n", number, i, tx.Type(), sender);
      }
    }
  }
  return kExitOk;
}

const Registrar registrar({std::string(kName), "list the sender of every transaction of RLP blocks",
                           "usage: blobtool senders [--payload] BLOCK...\n"
                           "\n"
                           "Prints one line per transaction of each block: block number, index in\n"
                           "the block, transaction type and sender address, or the error text where\n"
                           "the sender cannot be derived (blob transactions, invalid signatures).\n"
                           "Each BLOCK is a file holding one RLP block or RLP blocks back to back;\n"
                           "- reads them from stdin.\n"
                           "\n"
                           "  --payload   also print the hex of each transaction's signing payload\n"
                           "\n"
                           "Exit codes: 0 ok, 1 unreadable file or undecodable block, 2 usage error.\n"
                           "\n"
                           "example:\n"
                           "  $ blobtool senders tests/fixtures/mainnet/14764013.rlp\n"
                           "  14764013 0 2 0xdd19b32a084be0a318f11edb3f7034889c03c51f\n",
                           runSenders});

}  // namespace
}  // namespace blobtool
