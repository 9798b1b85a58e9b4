// SPDX-License-Identifier: Apache-2.0
// Signing rules and sender recovery.
//
// Which rules apply to a transaction (GetSigner):
//   - a legacy transaction without EIP-155 replay protection (V absent, or V
//     one of 0, 1, 27, 28): the Homestead rules, recovery id V - 27;
//   - a type-4 transaction: the rules for its chain id that accept types 0 to 4;
//   - anything else: the rules for its chain id that accept types 0, 1 and 2.
// A chain id (chainid.hpp) that is not positive, from a protected legacy V
// below 37 or an absent or zero field of a typed transaction, fails with
// "invalid chainID %v".
//
// Recovery (GetFrom) checks the type against the rules, the signature values
// (EIP-2: 1 <= r < n, 1 <= s <= n/2, recovery id 0 or 1, a V of at most 8
// bits), hashes the signing payload with Keccak-256, recovers the public key
// with libsecp256k1 and takes the last 20 bytes of the Keccak-256 of its 64
// coordinate bytes. One libsecp256k1 context serves the whole process; it is
// made on first use and only read afterwards, so calls may run on any thread.
//
// This unit is the only user of libsecp256k1 and is built as its own target
// (blob_ethereum_writer), linked by the compressor side only: the decompressor
// reads senders from the payload and never recovers one.
#pragma once

#include <optional>
#include <string>

#include "common/error.hpp"
#include "ethereum/chainid.hpp"
#include "ethereum/types.hpp"

struct secp256k1_context_struct;  // libsecp256k1's context type

namespace ethereum {

enum class SignerKind { Homestead, London, Prague };

struct Signer {
  SignerKind Kind = SignerKind::Homestead;
  BigInt ChainID;  // positive for London and Prague

  [[nodiscard]] bool Accepts(uint8_t txType) const noexcept;
};

common::Result<Signer> GetSigner(const Transaction& tx);

// The sender under GetSigner's rules. Failures other than GetSigner's read
// "sender address recovery failed: tx.chainID=..., tx.signature=[v=..., r=...,
// s=...], tx.details=..., error=..." with the reason at the end.
common::Result<EthAddress> GetFrom(const Transaction& tx);

// The sender under the given rules; the error is the bare reason
// ("transaction type not supported", "invalid transaction v, r, s values", ...).
common::Result<EthAddress> RecoverSender(const Signer& signer, const Transaction& tx);

// The address of a 64-byte uncompressed public key (without its 0x04 prefix).
EthAddress PubkeyToAddress(ByteView pub64) noexcept;

// The process-wide libsecp256k1 context (opaque here to keep the C header out
// of the interface); made once, thread-safe.
const ::secp256k1_context_struct* Secp256k1Context() noexcept;

}  // namespace ethereum
