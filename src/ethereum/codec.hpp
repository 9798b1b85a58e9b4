// SPDX-License-Identifier: Apache-2.0
// RLP codecs of blocks, headers and transactions, and the block constructor.
//
// Block:  [header, [tx...], [uncle header...]] or, from Shanghai on,
//         [header, [tx...], [uncle...], [withdrawal...]].
// Header: 15 base items (parentHash ... nonce) followed by the optional items
//         baseFee, withdrawalsRoot, blobGasUsed, excessBlobGas,
//         parentBeaconRoot, requestsHash, each present only if all earlier
//         ones are.
// A transaction inside a block's list: a legacy one as its 9-item RLP list,
// a typed one as an RLP byte string holding the type byte and its RLP list
// (the "binary" form; types 1 to 4).
//
// Decoding is strict: canonical framing and integers, exact item counts,
// exact lengths for hashes, addresses, bloom and nonce, and no bytes left over.
#pragma once

#include "common/error.hpp"
#include "ethereum/rlp.hpp"
#include "ethereum/types.hpp"

namespace ethereum {

// The host's RLP block. Decoding no bytes at all fails with "EOF".
common::Result<Block> DecodeBlockRlp(ByteView rlp);
// One transaction as it stands inside a block's transaction list.
common::Result<Transaction> DecodeTransactionRlp(ByteView rlp);

Bytes EncodeBlockRlp(const Block& b);

// The block without its blob (type 3) transactions, which a blob cannot
// carry: the block re-encoded, or its own bytes when it holds none (dropped
// is then 0). The header, and so the block's hash, is unchanged.
common::Result<Bytes> DropBlobTransactions(ByteView rlp, size_t& dropped);
Bytes EncodeHeaderRlp(const Header& h);
// A transaction as it stands in a block's list (typed: wrapped in a string).
void EncodeTransactionRlp(RlpWriter& w, const Transaction& tx);
Bytes EncodeTransactionRlp(const Transaction& tx);
// Pieces shared with the signing payloads.
void EncodeAccessList(RlpWriter& w, const AccessList& al);
void EncodeAuthList(RlpWriter& w, const AuthorizationList& al);
// A recipient, or the empty string for a contract creation.
void EncodeTo(RlpWriter& w, const std::optional<EthAddress>& to);

// The binary form: a legacy list, or type byte + list (no string wrapper).
Bytes EncodeTransactionBinary(const Transaction& tx);

// The trie hasher through which NewBlock derives the transactions root: the
// constructor resets it, feeds it (rlp(index), binary transaction) pairs in
// order and takes its hash.
class TrieHasher {
 public:
  virtual ~TrieHasher() = default;
  virtual void Reset() = 0;
  virtual common::Error Update(ByteView key, ByteView value) = 0;
  virtual ethereum::Hash Hash() = 0;
  // True for a hasher whose hash does not depend on what it is fed; the
  // constructor then skips encoding the transactions for it.
  [[nodiscard]] virtual bool DiscardsInput() const noexcept { return false; }
};

// A block from a header and a body without receipts: the transactions root
// comes from `hasher` (the empty-trie root when there are no transactions),
// the receipts root is the empty-trie root and the uncle hash that of the
// given uncle list (kEmptyUncleHash when empty). Withdrawals stay absent.
Block NewBlock(Header head, std::vector<Transaction> txs, std::vector<Header> uncles, TrieHasher& hasher);

}  // namespace ethereum
