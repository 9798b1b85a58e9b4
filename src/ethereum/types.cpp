// SPDX-License-Identifier: Apache-2.0
// Transaction accessors and the field-named rendering of records used in
// error messages.
#include "ethereum/types.hpp"

#include <fmt/format.h>

#include "common/hex.hpp"

namespace ethereum {

// The generic lambda is compiled once for each kind in TxData, so a new kind needs a Nonce member
// of the same type or this stops compiling; the other accessors rely on the same rule.
uint64_t Transaction::Nonce() const noexcept {
  return std::visit([](const auto& t) { return t.Nonce; }, inner_);
}
uint64_t Transaction::Gas() const noexcept {
  return std::visit([](const auto& t) { return t.Gas; }, inner_);
}
std::optional<EthAddress> Transaction::To() const noexcept {
  // A blob transaction's To is a plain address, the others' an optional one.
  return std::visit([](const auto& t) -> std::optional<EthAddress> { return t.To; }, inner_);
}
// The spelled-out reference return type matters: a plain auto lambda would return a copy, and the
// reference handed to the caller would dangle. The result points into inner_, so it ends with this
// Transaction or when its record is replaced through Inner().
const BigInt& Transaction::Value() const noexcept {
  return std::visit([](const auto& t) -> const BigInt& { return t.Value; }, inner_);
}
const Bytes& Transaction::Data() const noexcept {
  return std::visit([](const auto& t) -> const Bytes& { return t.Data; }, inner_);
}
const std::optional<BigInt>& Transaction::V() const noexcept {
  return std::visit([](const auto& t) -> const std::optional<BigInt>& { return t.V; }, inner_);
}
const std::optional<BigInt>& Transaction::R() const noexcept {
  return std::visit([](const auto& t) -> const std::optional<BigInt>& { return t.R; }, inner_);
}
const std::optional<BigInt>& Transaction::S() const noexcept {
  return std::visit([](const auto& t) -> const std::optional<BigInt>& { return t.S; }, inner_);
}

std::string FormatOptBig(const std::optional<BigInt>& v) { return v ? v->toDecimal() : "<nil>"; }

namespace {

// Appends " Name:value" pieces; the first one has no leading space.
class FieldPrinter {
 public:
  // Keeps a reference and appends in place, so the string must outlive the printer.
  explicit FieldPrinter(std::string& out) : out_(out) {}
  void name(std::string_view n) {
    if (!first_) out_ += ' ';
    first_ = false;
    out_ += n;
    out_ += ':';
  }
  void field(std::string_view n, uint64_t v) {
    name(n);
    out_ += std::to_string(v);
  }
  void field(std::string_view n, const BigInt& v) {
    name(n);
    out_ += v.toDecimal();
  }
  void field(std::string_view n, const std::optional<BigInt>& v) {
    name(n);
    out_ += FormatOptBig(v);
  }
  // An empty byte string prints as a bare 0x, never as <nil>.
  void field(std::string_view n, const Bytes& v) {
    name(n);
    out_ += "0x" + common::toHex(v);
  }
  void field(std::string_view n, const EthAddress& v) {
    name(n);
    out_ += "0x" + common::toHex(v);
  }
  // Tells a missing recipient (<nil>) from the zero address, which prints as 0x and 40 zeros.
  void field(std::string_view n, const std::optional<EthAddress>& v) {
    name(n);
    out_ += v ? "0x" + common::toHex(*v) : "<nil>";
  }
  void field(std::string_view n, const std::vector<Hash>& v) {
    name(n);
    out_ += '[';
    for (size_t i = 0; i < v.size(); ++i) out_ += (i ? " 0x" : "0x") + common::toHex(v[i]);
    out_ += ']';
  }
  void field(std::string_view n, const AccessList& al) {
    name(n);
    out_ += '[';
    for (size_t i = 0; i < al.size(); ++i) {
      if (i) out_ += ' ';
      out_ += '{';
      // A fresh printer has its own first_, so Address follows the brace without a space, while
      // the text still lands in the same string: two entries give [{Address:... StorageKeys:[...]}
      // {Address:... StorageKeys:[...]}].
      FieldPrinter p(out_);
      p.field("Address", al[i].Address);
      p.field("StorageKeys", al[i].StorageKeys);
      out_ += '}';
    }
    out_ += ']';
  }
  void field(std::string_view n, const AuthorizationList& al) {
    name(n);
    out_ += '[';
    for (size_t i = 0; i < al.size(); ++i) {
      if (i) out_ += ' ';
      out_ += '{';
      FieldPrinter p(out_);
      p.field("ChainID", al[i].ChainID);
      p.field("Address", al[i].Address);
      p.field("Nonce", al[i].Nonce);
      // Widens the one-byte parity to the uint64_t overload, so 1 prints as the digit 1.
      p.field("V", uint64_t{al[i].V});
      p.field("R", al[i].R);
      p.field("S", al[i].S);
      out_ += '}';
    }
    out_ += ']';
  }

 private:
  std::string& out_;
  bool first_ = true;
};

}  // namespace

std::string FormatTx(const TxData& tx) {
  std::string out = "{";
  FieldPrinter p(out);
  p.field("Type", uint64_t{TxType(tx)});
  std::visit(
      [&p](const auto& t) {
        using T = std::decay_t<decltype(t)>;
        // These tests must be if constexpr: LegacyTx has no ChainID member, and a plain if would
        // still compile the access.
        if constexpr (!std::is_same_v<T, LegacyTx>) p.field("ChainID", t.ChainID);
        p.field("Nonce", t.Nonce);
        // Types 0 and 1 carry a single gas price; types 2, 3 and 4 take the else branch, as would
        // any kind added later.
        if constexpr (std::is_same_v<T, LegacyTx> || std::is_same_v<T, AccessListTx>) {
          p.field("GasPrice", t.GasPrice);
        } else {
          p.field("GasTipCap", t.GasTipCap);
          p.field("GasFeeCap", t.GasFeeCap);
        }
        p.field("Gas", t.Gas);
        // Overload resolution picks the plain address printer for BlobTx and the optional one for
        // the other kinds.
        p.field("To", t.To);
        p.field("Value", t.Value);
        p.field("Data", t.Data);
        if constexpr (!std::is_same_v<T, LegacyTx>) p.field("AccessList", t.AccessList);
        if constexpr (std::is_same_v<T, BlobTx>) {
          p.field("BlobFeeCap", t.BlobFeeCap);
          p.field("BlobHashes", t.BlobHashes);
        }
        if constexpr (std::is_same_v<T, SetCodeTx>) p.field("AuthList", t.AuthList);
        // A record fresh from DecodeTxFromBytes carries no signature, so it ends in V:<nil>
        // R:<nil> S:<nil>}.
        p.field("V", t.V);
        p.field("R", t.R);
        p.field("S", t.S);
      },
      tx);
  out += '}';
  return out;
}

}  // namespace ethereum
