// SPDX-License-Identifier: Apache-2.0
// Block sequences for the blob-filling tests and benchmarks.
//
// Dealt blocks: the transactions of a list of blocks, in order, dealt into
// new blocks of a fixed number of transactions (the last block takes what is
// left). Each new block k has time base + k and number k, so every block has
// a hash of its own; the transactions keep their original signatures.
//
// The small-block chain: an L2-shaped sequence made by a fixed generator
// (splitmix64 from a seed), so the same seed always gives the same bytes.
// Each block holds one signed type-2 transaction (seven times in ten) or two,
// from a pool of 16 keys to one of 8 contracts; calldata is a 4-byte selector
// and 32-byte words (one of 64 recipients, then amounts of one or two bytes):
// six to nine words for one transaction, two or three each for two. Block
// payloads are about 300 to 500 bytes. Signing uses libsecp256k1 with keys derived from the seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/io.hpp"
#include "ethereum/types.hpp"

namespace block_sequences {

// The mainnet fixtures' transactions (type 3 dropped) dealt into blocks of
// perBlock transactions, as RLP.
std::vector<common::Bytes> dealtBlocks(const std::vector<ethereum::Block>& source, size_t perBlock);

// nbBlocks blocks of the small-block chain, as RLP.
std::vector<common::Bytes> smallBlockChain(size_t nbBlocks, uint64_t seed = 1);

// The mainnet fixture fixturesDir/mainnet/<name>.rlp with its type-3
// transactions dropped; aborts when the fixture does not read.
ethereum::Block mainnetBlock(const char* fixturesDir, const char* name);

// The thirteen mainnet fixtures (directory given), type-3 transactions dropped.
std::vector<ethereum::Block> mainnetBlocks(const char* fixturesDir);

}  // namespace block_sequences
