// SPDX-License-Identifier: Apache-2.0
// Signing rules and sender recovery with libsecp256k1.
#include "ethereum/signature.hpp"

#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <algorithm>

#include "ethereum/chainid.hpp"
#include "ethereum/tx_encoding.hpp"

namespace ethereum {

namespace {

using common::Error;

constexpr uint64_t kHomesteadVBase = 27;  // V = 27 + recovery id
// Widest V of a typed transaction that RecoverSender narrows to an integer.
constexpr size_t kMaxVBits = 8;
constexpr size_t kScalarBytes = 32;

// secp256k1 group order n and n / 2, big-endian.
constexpr uint8_t kCurveOrder[kScalarBytes] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                               0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xBA, 0xAE, 0xDC, 0xE6, 0xAF, 0x48,
                                               0xA0, 0x3B, 0xBF, 0xD2, 0x5E, 0x8C, 0xD0, 0x36, 0x41, 0x41};
constexpr uint8_t kHalfCurveOrder[kScalarBytes] = {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x5D, 0x57, 0x6E, 0x73, 0x57, 0xA4,
                                                   0x50, 0x1D, 0xDF, 0xE9, 0x2F, 0x46, 0x68, 0x1B, 0x20, 0xA0};

// Parsed on the first call and kept; C++ makes the initialization of a local static safe across
// threads.
const BigInt& curveOrder() {
  static const BigInt n = BigInt::fromBytes(kCurveOrder);
  return n;
}
const BigInt& halfCurveOrder() {
  static const BigInt h = BigInt::fromBytes(kHalfCurveOrder);
  return h;
}

Error errTypeNotSupported() { return Error("transaction type not supported"); }
Error errInvalidSig() { return Error("invalid transaction v, r, s values"); }

// EIP-2 validity of (recovery id, r, s) under Homestead and later rules.
bool validSignatureValues(uint64_t recid, const BigInt& r, const BigInt& s) {
  if (r.isZero() || s.isZero()) return false;
  // (r, n - s) with the other recovery id would be a second valid signature of the same hash, so
  // only the lower s is accepted. s equal to n / 2 still passes, while r may be anything below n.
  if (s > halfCurveOrder()) return false;
  return r < curveOrder() && s < curveOrder() && (recid == 0 || recid == 1);
}

// Recovers the address from the signing hash and (recovery id, r, s).
common::Result<EthAddress> recoverPlain(const Hash& sighash, const BigInt& r, const BigInt& s, uint64_t recid) {
  // The steps below depend on this check: r and s below n take at most 32 bytes, so the copies
  // stay inside `compact`, and a recovery id of 0 or 1 fits the int that the library takes.
  if (!validSignatureValues(recid, r, s)) return errInvalidSig();
  uint8_t compact[2 * kScalarBytes] = {};
  // Right-aligned in the zeroed buffer, because the compact form wants 32 bytes each: an r of 31
  // bytes starts at offset 1, an s of 30 bytes at offset 34.
  std::copy(r.bytes().begin(), r.bytes().end(), compact + kScalarBytes - r.bytes().size());
  std::copy(s.bytes().begin(), s.bytes().end(), compact + 2 * kScalarBytes - s.bytes().size());
  const secp256k1_context* ctx = Secp256k1Context();
  secp256k1_ecdsa_recoverable_signature sig;
  if (!secp256k1_ecdsa_recoverable_signature_parse_compact(ctx, &sig, compact, static_cast<int>(recid)))
    return errInvalidSig();
  secp256k1_pubkey pub;
  // Can fail even for values in range, as not every r is the x coordinate of a curve point.
  if (!secp256k1_ecdsa_recover(ctx, &pub, &sig, sighash.data())) return Error("recovery failed");
  uint8_t out[65];
  size_t outLen = sizeof out;
  secp256k1_ec_pubkey_serialize(ctx, out, &outLen, &pub, SECP256K1_EC_UNCOMPRESSED);
  if (outLen != sizeof out || out[0] != 4) return Error("invalid public key");
  // Skips the 0x04 that marks an uncompressed key and passes the 32-byte x and y.
  return PubkeyToAddress(ByteView(out + 1, 64));
}

common::Result<Hash> signingHash(const Transaction& tx) {
  Bytes payload;
  // The extra 256 bytes are room for the fields besides the data; a longer payload just makes the
  // buffer grow.
  payload.reserve(256 + tx.Data().size());
  if (auto e = AppendTxForSigning(payload, tx)) return e;
  return common::keccak256(payload);
}

}  // namespace

const ::secp256k1_context_struct* Secp256k1Context() noexcept {
  // Recovery needs no precomputed signing tables; the context is only read
  // after creation, which libsecp256k1 allows from any number of threads.
  // It is destroyed with the library (at exit, or when a host unloads it).
  struct Owner {
    secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    ~Owner() { secp256k1_context_destroy(ctx); }
  };
  static const Owner owner;
  return owner.ctx;
}

EthAddress PubkeyToAddress(ByteView pub64) noexcept {
  const Hash h = common::keccak256(pub64);
  EthAddress a;
  // Bytes 12 to 31 of the 32-byte digest.
  std::copy(h.end() - 20, h.end(), a.begin());
  return a;
}

// The comparisons rely on the numeric order of the type bytes. A type 3 transaction under the
// London rules, as GetSigner picks for it, is therefore refused here, and RecoverSender reports it
// as not supported.
bool Signer::Accepts(uint8_t txType) const noexcept {
  switch (Kind) {
    case SignerKind::Homestead: return txType == kLegacyTxType;
    case SignerKind::London: return txType <= kDynamicFeeTxType;
    case SignerKind::Prague: return txType <= kSetCodeTxType;
  }
  return false;
}

common::Result<Signer> GetSigner(const Transaction& tx) {
  // Tested before the chain id is read, because an unprotected V such as 27 or 28 carries none.
  if (!IsProtected(tx)) return Signer{SignerKind::Homestead, {}};
  const ChainID id = TxChainID(tx);
  if (!id.positive()) return common::errorf("invalid chainID {}", id.toString());
  return Signer{tx.Type() == kSetCodeTxType ? SignerKind::Prague : SignerKind::London, id.magnitude};
}

common::Result<EthAddress> RecoverSender(const Signer& signer, const Transaction& tx) {
  if (!signer.Accepts(tx.Type())) return errTypeNotSupported();
  const auto& v = tx.V();
  const auto& r = tx.R();
  const auto& s = tx.S();
  if (!v || !r || !s) return errInvalidSig();
  uint64_t recid = 0;
  if (tx.Type() == kLegacyTxType) {
    // A signer with a chain id also takes legacy transactions without replay protection, and these
    // use the Homestead form of V.
    if (signer.Kind == SignerKind::Homestead || !IsProtectedV(*v)) {
      // V = 27 + recovery id; anything else (0, 1) is not a valid value.
      const uint64_t x = v->lowU64();
      // Also keeps the subtraction below from wrapping. V = 28 gives recovery id 1; V = 30 gives
      // 3, which recoverPlain then rejects.
      if (x < kHomesteadVBase) return errInvalidSig();
      recid = x - kHomesteadVBase;
    } else {
      // V = 2 * chainId + 35 + recovery id, chainId the signer's.
      const ChainID id = TxChainID(tx);
      if (id.negative || id.magnitude != signer.ChainID) return Error("invalid chain id for signer");
      // For chain id 1, V = 37 gives (1) ^ 1 = 0 and V = 38 gives (0) ^ 1 = 1.
      recid = (v->lowU64() & 1) ^ 1;  // (V - 35) mod 2, 35 being odd
    }
  } else {
    // Must come before lowU64, which would keep just the low bits: 2^64 + 1 would pass for 1. Here
    // V is the recovery id itself, and 2 to 255 fail later in recoverPlain.
    if (v->bitLen() > kMaxVBits) return errInvalidSig();
    recid = v->lowU64();
  }
  auto h = signingHash(tx);
  if (!h) return h.error();
  return recoverPlain(*h, *r, *s, recid);
}

common::Result<EthAddress> GetFrom(const Transaction& tx) {
  auto signer = GetSigner(tx);
  // Returned without the wrapping text below, so callers see the plain chain id error.
  if (!signer) return signer.error();
  auto from = RecoverSender(*signer, tx);
  if (from) return from;
  return common::Error::wrap(
      fmt::format("sender address recovery failed: tx.chainID={}, tx.signature=[v={}, r={}, s={}], tx.details={}, "
                  "error=",
                  TxChainID(tx).toString(), FormatOptBig(tx.V()), FormatOptBig(tx.R()), FormatOptBig(tx.S()),
                  FormatTx(tx)),
      from.error());
}

}  // namespace ethereum
