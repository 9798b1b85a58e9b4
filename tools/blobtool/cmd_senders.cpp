// SPDX-License-Identifier: Apache-2.0
// blobtool senders: the sender of every transaction of RLP blocks.
//
// One line per transaction: block number, index in the block, type, and the
// sender address (0x-prefixed lowercase hex) or, where it cannot be derived,
// the error text as the compressor would report it. --payload adds the hex of
// the transaction's signing payload (or "-" when there is none).
//
// A block the expander rebuilt carries no signature: each transaction's R
// holds its sender, S is 1 and V is 0. ECDSA recovery over such a "signature"
// gives an address that never sent anything, so such a block's senders are
// read from R and marked so; none is recovered.
#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "blob/rebuild/decoded_block.hpp"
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

constexpr std::string_view kFromR = " (carried in R: a rebuilt block)";

// The form the expander gives a transaction: S is 1, V is 0.
bool rebuiltForm(const ethereum::Transaction& tx) {
  const auto& s = tx.S();
  const auto& v = tx.V();
  return s && *s == ethereum::BigInt::fromU64(1) && (!v || v->isZero());
}

// The sender column of one transaction of a rebuilt block.
std::string senderInR(const ethereum::Transaction& tx) {
  const auto from = rebuiltForm(tx) ? blob::rebuild::SenderFromR(tx) : std::nullopt;
  if (!from) return "no sender: not in the rebuilt form (S = 1, V = 0) of the block's other transactions";
  return fmt::format("0x{}{}", common::toHex(*from), kFromR);
}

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
    const auto& txs = block->Transactions;
    const bool rebuilt = std::any_of(txs.begin(), txs.end(), rebuiltForm);
    for (size_t i = 0; i < txs.size(); ++i) {
      const auto& tx = txs[i];
      std::string sender;
      if (rebuilt) {
        sender = senderInR(tx);
      } else {
        auto from = ethereum::GetFrom(tx);
        sender = from ? fmt::format("0x{}", common::toHex(*from)) : from.error().text();
      }
      if (withPayload) {
        // A rebuilt legacy transaction lost its chain id (EIP-155 keeps it in V):
        // its signing payload is not the one that was signed.
        auto payload = rebuilt && tx.Type() == 0 ? std::nullopt : std::optional(ethereum::EncodeTxForSigning(tx));
        fmt::print("{} {} {} {} {}\n", number, i, tx.Type(), sender,
                   payload && *payload ? common::toHex(**payload) : "-");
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
                           "A block that decompress rebuilt has no signatures: its senders are read\n"
                           "from R, where the expander carries them (S = 1, V = 0), and marked\n"
                           "\"(carried in R: a rebuilt block)\"; none is recovered.\n"
                           "Each BLOCK is a file holding one RLP block or RLP blocks back to back;\n"
                           "- reads them from stdin.\n"
                           "\n"
                           "  --payload   also print the hex of each transaction's signing payload\n"
                           "              (- for a rebuilt legacy transaction, whose chain id is lost)\n"
                           "\n"
                           "Exit codes: 0 ok, 1 unreadable file or undecodable block, 2 usage error.\n"
                           "\n"
                           "example:\n"
                           "  $ blobtool senders tests/fixtures/mainnet/14764013.rlp\n"
                           "  14764013 0 2 0xdd19b32a084be0a318f11edb3f7034889c03c51f\n",
                           runSenders});

}  // namespace
}  // namespace blobtool
