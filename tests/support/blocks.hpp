// SPDX-License-Identifier: Apache-2.0
// Blocks for tests: signed transactions of a test key, small synthetic
// blocks, and the mainnet fixtures with their blob transactions dropped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/io.hpp"
#include "ethereum/types.hpp"

namespace testsupport {

// The address of the tests' signing key.
ethereum::EthAddress testKeyAddress();

// Signs tx (legacy: EIP-155 for chain 1 unless unprotected) with the test key.
ethereum::Transaction signTx(ethereum::TxData tx, bool unprotectedLegacy = false);

// A signed type-2 transaction for chain 1 carrying `data`.
ethereum::Transaction dynamicFeeTx(uint64_t nonce, common::Bytes data);

// The RLP of a block with the given time, number and transactions.
common::Bytes blockRlp(uint64_t time, uint64_t number, const std::vector<ethereum::Transaction>& txs);

// A mainnet fixture ("mainnet/17034870.rlp") as RLP, its type-3 transactions
// dropped (header and hash unchanged).
common::Bytes mainnetBlockWithoutBlobTxs(const std::string& file);

}  // namespace testsupport
