// SPDX-License-Identifier: Apache-2.0
// Ethereum block, header and transaction records.
//
// Transactions come in five kinds (EIP-2718 type byte in brackets): legacy
// [none, type 0], access list [1, EIP-2930], dynamic fee [2, EIP-1559], blob
// [3, EIP-4844] and set code [4, EIP-7702]. Each kind is a plain record whose
// fields are in the order of the kind's RLP list; `TxData` is the variant of
// the five and `Transaction` wraps one with a few accessors.
//
// Integers of any size are BigInt; nonce and gas are 64-bit. Values that may
// be missing in a record (a chain id or signature that was never set, a
// contract creation's recipient) are std::optional; an absent number encodes
// as zero.
//
// A block is its header, its transactions, its uncle headers and, from
// Shanghai on, its withdrawals. Its hash is Keccak-256 of the header's RLP
// encoding, recomputed on every call from the record (the decoder accepts only
// canonical encodings, so re-encoding a decoded header gives its original
// bytes back).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/io.hpp"
#include "common/keccak.hpp"
#include "ethereum/bigint.hpp"

namespace ethereum {

using common::Bytes;
using common::ByteView;
using Hash = common::Hash32;
using EthAddress = std::array<uint8_t, 20>;
using Bloom = std::array<uint8_t, 256>;
using BlockNonce = std::array<uint8_t, 8>;

// Transaction type bytes.
inline constexpr uint8_t kLegacyTxType = 0;
inline constexpr uint8_t kAccessListTxType = 1;
inline constexpr uint8_t kDynamicFeeTxType = 2;
inline constexpr uint8_t kBlobTxType = 3;
inline constexpr uint8_t kSetCodeTxType = 4;

struct AccessTuple {
  EthAddress Address{};
  std::vector<Hash> StorageKeys;
  bool operator==(const AccessTuple&) const = default;
};
using AccessList = std::vector<AccessTuple>;

// One EIP-7702 authorization: [chainId, address, nonce, yParity, r, s].
struct SetCodeAuthorization {
  BigInt ChainID;
  EthAddress Address{};
  uint64_t Nonce = 0;
  uint8_t V = 0;  // y parity
  BigInt R;
  BigInt S;
  bool operator==(const SetCodeAuthorization&) const = default;
};
using AuthorizationList = std::vector<SetCodeAuthorization>;

struct LegacyTx {
  uint64_t Nonce = 0;
  BigInt GasPrice;
  uint64_t Gas = 0;
  std::optional<EthAddress> To;  // absent: contract creation
  BigInt Value;
  Bytes Data;
  std::optional<BigInt> V, R, S;
  bool operator==(const LegacyTx&) const = default;
};

struct AccessListTx {
  std::optional<BigInt> ChainID;
  uint64_t Nonce = 0;
  BigInt GasPrice;
  uint64_t Gas = 0;
  std::optional<EthAddress> To;
  BigInt Value;
  Bytes Data;
  ethereum::AccessList AccessList;
  std::optional<BigInt> V, R, S;
  bool operator==(const AccessListTx&) const = default;
};

struct DynamicFeeTx {
  std::optional<BigInt> ChainID;
  uint64_t Nonce = 0;
  BigInt GasTipCap;
  BigInt GasFeeCap;
  uint64_t Gas = 0;
  std::optional<EthAddress> To;
  BigInt Value;
  Bytes Data;
  ethereum::AccessList AccessList;
  std::optional<BigInt> V, R, S;
  bool operator==(const DynamicFeeTx&) const = default;
};

struct BlobTx {
  std::optional<BigInt> ChainID;
  uint64_t Nonce = 0;
  BigInt GasTipCap;
  BigInt GasFeeCap;
  uint64_t Gas = 0;
  EthAddress To{};  // never a contract creation
  BigInt Value;
  Bytes Data;
  ethereum::AccessList AccessList;
  BigInt BlobFeeCap;
  std::vector<Hash> BlobHashes;
  std::optional<BigInt> V, R, S;
  bool operator==(const BlobTx&) const = default;
};

struct SetCodeTx {
  std::optional<BigInt> ChainID;
  uint64_t Nonce = 0;
  BigInt GasTipCap;
  BigInt GasFeeCap;
  uint64_t Gas = 0;
  std::optional<EthAddress> To;  // always set in valid blocks
  BigInt Value;
  Bytes Data;
  ethereum::AccessList AccessList;
  AuthorizationList AuthList;
  std::optional<BigInt> V, R, S;
  bool operator==(const SetCodeTx&) const = default;
};

// Alternatives in type order, so that index() of a typed kind is its type byte.
using TxData = std::variant<LegacyTx, AccessListTx, DynamicFeeTx, BlobTx, SetCodeTx>;

// The EIP-2718 type byte of a record.
inline uint8_t TxType(const TxData& d) noexcept { return static_cast<uint8_t>(d.index()); }

class Transaction {
 public:
  Transaction() = default;
  explicit Transaction(TxData d) : inner_(std::move(d)) {}

  [[nodiscard]] uint8_t Type() const noexcept { return TxType(inner_); }
  [[nodiscard]] const TxData& Inner() const noexcept { return inner_; }
  TxData& Inner() noexcept { return inner_; }

  // Fields every kind has.
  [[nodiscard]] uint64_t Nonce() const noexcept;
  [[nodiscard]] uint64_t Gas() const noexcept;
  [[nodiscard]] std::optional<EthAddress> To() const noexcept;
  [[nodiscard]] const BigInt& Value() const noexcept;
  [[nodiscard]] const Bytes& Data() const noexcept;
  // The signature values as stored (V is the y parity for typed kinds).
  [[nodiscard]] const std::optional<BigInt>& V() const noexcept;
  [[nodiscard]] const std::optional<BigInt>& R() const noexcept;
  [[nodiscard]] const std::optional<BigInt>& S() const noexcept;

  bool operator==(const Transaction&) const = default;

 private:
  TxData inner_;
};

struct Header {
  Hash ParentHash{};
  Hash UncleHash{};
  EthAddress Coinbase{};
  Hash Root{};
  Hash TxHash{};
  Hash ReceiptHash{};
  ethereum::Bloom Bloom{};
  BigInt Difficulty;
  BigInt Number;
  uint64_t GasLimit = 0;
  uint64_t GasUsed = 0;
  uint64_t Time = 0;
  Bytes Extra;
  Hash MixDigest{};
  BlockNonce Nonce{};
  // Later forks; each is present only when all earlier ones are.
  std::optional<BigInt> BaseFee;          // London
  std::optional<Hash> WithdrawalsHash;    // Shanghai
  std::optional<uint64_t> BlobGasUsed;    // Cancun
  std::optional<uint64_t> ExcessBlobGas;  // Cancun
  std::optional<Hash> ParentBeaconRoot;   // Cancun
  std::optional<Hash> RequestsHash;       // Prague

  // Keccak-256 of the header's RLP encoding.
  [[nodiscard]] Hash HashOf() const;
  bool operator==(const Header&) const = default;
};

struct Withdrawal {
  uint64_t Index = 0;
  uint64_t Validator = 0;
  EthAddress Address{};
  uint64_t Amount = 0;
  bool operator==(const Withdrawal&) const = default;
};

struct Block {
  Header Head;
  std::vector<Transaction> Transactions;
  std::vector<Header> Uncles;
  std::optional<std::vector<Withdrawal>> Withdrawals;  // Shanghai on

  [[nodiscard]] ethereum::Hash Hash() const { return Head.HashOf(); }
  [[nodiscard]] uint64_t Time() const noexcept { return Head.Time; }
  bool operator==(const Block&) const = default;
};

// Keccak-256 of 0x80, the root of an empty trie.
inline constexpr Hash kEmptyRootHash = {0x56, 0xe8, 0x1f, 0x17, 0x1b, 0xcc, 0x55, 0xa6, 0xff, 0x83, 0x45,
                                        0xe6, 0x92, 0xc0, 0xf8, 0x6e, 0x5b, 0x48, 0xe0, 0x1b, 0x99, 0x6c,
                                        0xad, 0xc0, 0x01, 0x62, 0x2f, 0xb5, 0xe3, 0x63, 0xb4, 0x21};
// Keccak-256 of 0xC0, the hash of an empty uncle list.
inline constexpr Hash kEmptyUncleHash = {0x1d, 0xcc, 0x4d, 0xe8, 0xde, 0xc7, 0x5d, 0x7a, 0xab, 0x85, 0xb5,
                                         0x67, 0xb6, 0xcc, 0xd4, 0x1a, 0xd3, 0x12, 0x45, 0x1b, 0x94, 0x8a,
                                         0x74, 0x13, 0xf0, 0xa1, 0x42, 0xfd, 0x40, 0xd4, 0x93, 0x47};

// The record printed with its field names, e.g.
// "{Type:2 ChainID:1 Nonce:0 GasTipCap:1 ... V:1 R:... S:...}" (absent values
// print as <nil>, byte strings as 0x-prefixed hex).
std::string FormatTx(const TxData& tx);
inline std::string FormatTx(const Transaction& tx) { return FormatTx(tx.Inner()); }

// Decimal text of an optional number, "<nil>" when absent.
std::string FormatOptBig(const std::optional<BigInt>& v);

}  // namespace ethereum
