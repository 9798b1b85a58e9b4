// SPDX-License-Identifier: Apache-2.0
// Signing payloads of transactions, and the way back from a payload to a
// transaction record.
//
// Signing payload (the preimage of the hash a sender signs), every list RLP:
//   type 2:            0x02 || [chainId, nonce, tipCap, feeCap, gas, to, value, data, accessList]
//   type 1:            0x01 || [chainId, nonce, gasPrice, gas, to, value, data, accessList]
//   legacy, protected: [nonce, gasPrice, gas, to, value, data, chainId, 0, 0]
//   legacy, plain:     [nonce, gasPrice, gas, to, value, data]
//   type 4:            0x04 || [chainId, nonce, tipCap, feeCap, gas, to, value, data,
//                               accessList, authorizationList]
// A legacy payload starts with a list prefix (0xC1 or more), a typed one with
// its type byte. Type 3 has no payload here ("Unknown type of transaction").
//
// DecodeTxFromBytes reads one payload back into a record without signature
// (and, for legacy ones, without chain id). Items are converted with TryCast,
// which is lenient on purpose: numbers may carry leading zeros (a uint64 keeps
// the low 64 bits), addresses and hashes keep their last 20 / 32 bytes or are
// right-aligned; only a list where a string belongs, or the reverse, is an
// error. Every item is converted even after a failure, and the failures are
// joined in item order; each names its item by path
// ("access-list[1].storage-key[0]").
#pragma once

#include <string_view>
#include <type_traits>
#include <vector>

#include "common/error.hpp"
#include "common/io.hpp"
#include "ethereum/rlp.hpp"
#include "ethereum/types.hpp"

namespace ethereum {

common::Result<Bytes> EncodeTxForSigning(const Transaction& tx);
// The same payload, appended to `out` (no allocation when out has room).
common::Error AppendTxForSigning(Bytes& out, const Transaction& tx);

// Reads one signing payload at the reader's position: the type byte (typed
// kinds) and exactly one RLP list; the reader is left right after it. Gives a
// LegacyTx, AccessListTx, DynamicFeeTx or SetCodeTx record with no V, R, S.
common::Result<TxData> DecodeTxFromBytes(common::ByteReader& b);

// The kind decoders (after the type byte): one RLP list each.
common::Result<TxData> decodeDynamicFeeTx(common::ByteReader& b);
common::Result<TxData> decodeAccessListTx(common::ByteReader& b);
common::Result<TxData> decodeLegacyTx(common::ByteReader& b);
common::Result<TxData> decodeSetCodeTx(common::ByteReader& b);

// ---- TryCast ---------------------------------------------------------------
// Converts one decoded item into a field; `explainer` is the item's path for
// messages. The field is written whenever a rule applies, even when an error
// is returned (lists are filled as far as their entries convert).
//
// Type names printed for %T in the messages are those of TypeName below.
common::Error TryCast(uint64_t& into, const RlpItem& from, std::string_view explainer);
common::Error TryCast(uint8_t& into, const RlpItem& from, std::string_view explainer);
common::Error TryCast(BigInt& into, const RlpItem& from, std::string_view explainer);
common::Error TryCast(std::optional<BigInt>& into, const RlpItem& from, std::string_view explainer);
common::Error TryCast(std::optional<EthAddress>& into, const RlpItem& from, std::string_view explainer);
common::Error TryCast(Bytes& into, const RlpItem& from, std::string_view explainer);
common::Error TryCast(EthAddress& into, const RlpItem& from, std::string_view explainer);
common::Error TryCast(Hash& into, const RlpItem& from, std::string_view explainer);
common::Error TryCast(std::vector<Hash>& into, const RlpItem& from, std::string_view explainer);
common::Error TryCast(AccessTuple& into, const RlpItem& from, std::string_view explainer);
common::Error TryCast(AccessList& into, const RlpItem& from, std::string_view explainer);
common::Error TryCast(SetCodeAuthorization& into, const RlpItem& from, std::string_view explainer);
common::Error TryCast(AuthorizationList& into, const RlpItem& from, std::string_view explainer);

// Names printed for %T. Only the types above have one: any other type fails
// to compile.
template <typename T>
constexpr std::string_view TypeName() noexcept {
  if constexpr (std::is_same_v<T, uint64_t>)
    return "uint64";
  else if constexpr (std::is_same_v<T, uint8_t>)
    return "uint8";
  else if constexpr (std::is_same_v<T, BigInt>)
    return "BigInt";
  else if constexpr (std::is_same_v<T, std::optional<BigInt>>)
    return "*BigInt";
  else if constexpr (std::is_same_v<T, std::optional<EthAddress>>)
    return "*EthAddress";
  else if constexpr (std::is_same_v<T, Bytes>)
    return "[]byte";
  else if constexpr (std::is_same_v<T, EthAddress>)
    return "EthAddress";
  else if constexpr (std::is_same_v<T, Hash>)
    return "Hash";
  else if constexpr (std::is_same_v<T, std::vector<Hash>>)
    return "[]Hash";
  else if constexpr (std::is_same_v<T, AccessTuple>)
    return "AccessTuple";
  else if constexpr (std::is_same_v<T, AccessList>)
    return "AccessList";
  else if constexpr (std::is_same_v<T, SetCodeAuthorization>)
    return "SetCodeAuthorization";
  else if constexpr (std::is_same_v<T, AuthorizationList>)
    return "[]SetCodeAuthorization";
  else
    static_assert(sizeof(T) == 0, "no %T name for this type");
}

}  // namespace ethereum
