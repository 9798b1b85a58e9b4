// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <map>

#include "ethereum/codec.hpp"
#include "support/fixtures.hpp"
#include "test_util.hpp"

using namespace ethereum;
using ethtest::addr;
using ethtest::hex;

namespace {

// The address addr(0x11) as hex without a prefix, for building expected payloads and messages.
const std::string k20x11 = "1111111111111111111111111111111111111111";

// V is the parameter because it selects the signing layout: 27 gives the plain one, 37 the one
// with chain id 1. R and S are 1, inside the valid range, so tests that vary V are not stopped by
// the other two values. Nonce, value and data keep their defaults.
LegacyTx simpleLegacy(uint64_t v) {
  LegacyTx t;
  t.GasPrice = BigInt::fromU64(1);
  t.Gas = 21000;
  t.To = addr(0x11);
  t.V = BigInt::fromU64(v);
  t.R = BigInt::fromU64(1);
  t.S = BigInt::fromU64(1);
  return t;
}

// The typed records the tests start from: chain id 1, gas 21000, to 0x11..11,
// fee caps 1 (tip) and 2 where the kind has them, no signature.
AccessListTx simpleAccessList() {
  AccessListTx t;
  t.ChainID = BigInt::fromU64(1);
  t.GasPrice = BigInt::fromU64(1);
  t.Gas = 21000;
  t.To = addr(0x11);
  return t;
}

// Serves DynamicFeeTx and SetCodeTx, which share these field names. The set code authorization
// list stays empty.
template <typename T>
T simpleFeeMarket() {
  T t;
  t.ChainID = BigInt::fromU64(1);
  t.GasTipCap = BigInt::fromU64(1);
  t.GasFeeCap = BigInt::fromU64(2);
  t.Gas = 21000;
  t.To = addr(0x11);
  return t;
}

// A record changed by f, as TxData.
template <typename T, typename F>
TxData with(T t, F f) {
  // t is a copy, so the edit does not touch the record passed in.
  f(t);
  return TxData(std::move(t));
}

std::string payloadHex(const TxData& d) {
  // A refused transaction is recorded as a failure and yields an empty string, so a table loop
  // goes on to its next row.
  auto p = EncodeTxForSigning(Transaction(d));
  EXPECT_TRUE(p.ok()) << p.error().text();
  return p.ok() ? common::toHex(*p) : "";
}

const std::string kRecoveryPrefix = "sender address recovery failed: ";

}  // namespace

// The expected bytes are written out by hand, so the encoder is not checked against itself. For
// the six-item legacy form the payload is 1 + 1 + 3 + 21 + 1 + 1 = 28 bytes, hence dc; the chain
// id and two zeros make it 31, hence df.
TEST(SigningPayload, LayoutsOfEveryKind) {
  const std::string legacy6 =
      "dc8001825208"
      "94" +
      k20x11 + "8080";  // unprotected: 6 items
  const std::string legacy9 =
      "df8001825208"
      "94" +
      k20x11 +
      "808001"
      "8080";  // EIP-155, chain id 1
  // Encodes to 1 + 21 + 1 + 1 + 1 + 1 = 26 bytes, prefix da, and the list around it has 27, prefix
  // db. That takes the whole payload to 59 bytes, past the 55 of the short form, so the row that
  // uses it begins with f8 3b.
  const SetCodeAuthorization auth{BigInt::fromU64(1), addr(0x22), 7, 1, BigInt::fromU64(5), BigInt::fromU64(6)};
  // Both 37 and 38 must give chain id 1, as (37 - 35) / 2 and (38 - 35) / 2 round down to 1, and
  // so the same payload. V of 0 or 1 counts as unprotected, like 27. In the typed rows the leading
  // type byte stands outside the list.
  const struct {
    const char* name;
    TxData tx;
    std::string want;
  } cases[] = {
      {"legacy V 27", simpleLegacy(27), legacy6},
      {"legacy V 37", simpleLegacy(37), legacy9},
      {"legacy V 38", simpleLegacy(38), legacy9},
      {"legacy V 0", simpleLegacy(0), legacy6},
      {"legacy V 1", simpleLegacy(1), legacy6},
      {"legacy creation", with(simpleLegacy(27), [](LegacyTx& t) { t.To.reset(); }), "c88001825208808080"},
      {"access list", simpleAccessList(),
       "01de0180018252089"
       "4" +
           k20x11 + "8080c0"},
      {"dynamic fee", simpleFeeMarket<DynamicFeeTx>(),
       "02df018001028252089"
       "4" +
           k20x11 + "8080c0"},
      {"set code", simpleFeeMarket<SetCodeTx>(),
       "04e0018001028252089"
       "4" +
           k20x11 + "8080c0c0"},
      {"set code with authorization", with(simpleFeeMarket<SetCodeTx>(), [&](SetCodeTx& t) { t.AuthList = {auth}; }),
       "04f8"
       "3b"
       "018001028252089"
       "4" +
           k20x11 +
           "8080c0"
           "db"
           "da"
           "01"
           "94" +
           std::string(40, '2') +
           "07"
           "01"
           "05"
           "06"},
  };
  for (const auto& c : cases) EXPECT_EQ(payloadHex(c.tx), c.want) << c.name;

  // A protected V below 35 has a negative chain id, which the encoder refuses.
  auto neg = EncodeTxForSigning(Transaction(simpleLegacy(29)));
  // For V 29 the chain id is (29 - 35) / 2 = -3.
  ASSERT_FALSE(neg.ok());
  // rfind with position 0 matches at the start alone, so this is a prefix test. The fields in the
  // middle of the message are left unchecked.
  EXPECT_EQ(neg.error().text().rfind("failed to encode transaction {Type:0 Nonce:0 GasPrice:1", 0), 0u);
  EXPECT_TRUE(neg.error().text().ends_with("}: rlp: cannot encode negative integer -3")) << neg.error().text();

  // A blob transaction has no payload here.
  BlobTx blob;
  // An untouched record is enough, because the type alone causes the refusal. Its unset chain id
  // prints as <nil>.
  auto p = EncodeTxForSigning(Transaction(blob));
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(p.error().text().rfind("Unknown type of transaction 3, {Type:3 ChainID:<nil> Nonce:0", 0), 0u)
      << p.error().text();
}

TEST(Senders, MainnetTransactionsRecoverTheListedSenders) {
  // Keyed by file name and index within the block, the two things the loop below knows about a
  // transaction.
  std::map<std::pair<std::string, int>, testsupport::SenderLine> want;
  for (const auto& l : testsupport::mainnetSenders()) want[{l.file, l.txIndex}] = l;
  size_t checked = 0;
  for (const auto& file : testsupport::mainnetBlockFiles()) {
    auto block = DecodeBlockRlp(testsupport::readFixture(file));
    ASSERT_TRUE(block.ok()) << block.error().text();
    // Drops "mainnet/", since the sender list holds bare file names.
    const std::string name = file.substr(8);
    for (size_t i = 0; i < block->Transactions.size(); ++i) {
      const auto& tx = block->Transactions[i];
      // at() throws when the list has no row for this transaction, so an unlisted one cannot pass
      // unnoticed.
      const auto& line = want.at({name, static_cast<int>(i)});
      // Compared before recovery, so a row that belongs to another transaction shows as a type
      // mismatch instead of a wrong sender.
      ASSERT_EQ(tx.Type(), line.txType) << name << " #" << i;
      auto from = GetFrom(tx);
      ++checked;
      // Recovery refuses blob transactions. They still count as checked, and the message must
      // carry the signature and the reason.
      if (tx.Type() == kBlobTxType) {
        ASSERT_FALSE(from.ok());
        const std::string& t = from.error().text();
        EXPECT_EQ(t.rfind(kRecoveryPrefix + "tx.chainID=1, tx.signature=[v=", 0), 0u) << t;
        EXPECT_TRUE(t.ends_with(", error=transaction type not supported")) << t;
        continue;
      }
      ASSERT_TRUE(from.ok()) << name << " #" << i << ": " << from.error().text();
      EXPECT_EQ("0x" + common::toHex(*from), line.sender) << name << " #" << i;
    }
  }
  // Each visited key is distinct and was found in the map, so equal counts mean that no listed row
  // was left out.
  EXPECT_EQ(checked, want.size());
}

TEST(Senders, OwnKeySignsEveryKindAndRecovers) {
  ethtest::TestKey key;
  const EthAddress me = key.address();
  // The value is 118323. With recovery id 1 it becomes 118324, and halving the difference from 35
  // rounds down to 59144 in both cases.
  constexpr uint64_t kLineaV = 2 * 59144 + 35;  // EIP-155 for chain id 59144
  // Legacy V is vBase + recovery id (27 plain, 2 * chainId + 35 under
  // EIP-155; the payload depends on the chain id only, so V's parity is set
  // after signing); typed V is the recovery id.
  const struct {
    const char* name;
    TxData tx;
    uint64_t vBase;
  } cases[] = {
      {"legacy", with(simpleLegacy(27), [](LegacyTx& t) { t.Data = hex("deadbeef"); }), 27},
      {"legacy EIP-155", simpleLegacy(kLineaV), kLineaV},
      {"access list",
       with(simpleAccessList(),
            [](AccessListTx& t) {
              t.Nonce = 9;
              t.AccessList = {{addr(0x33), {common::Hash32{}, common::keccak256(hex("01"))}}};
            }),
       0},
      {"dynamic fee",
       with(simpleFeeMarket<DynamicFeeTx>(),
            [](DynamicFeeTx& t) {
              t.ChainID = BigInt::fromU64(59144);
              t.Value = BigInt::fromBytes(hex("0de0b6b3a7640000"));
            }),
       0},
      {"set code",
       with(simpleFeeMarket<SetCodeTx>(),
            [](SetCodeTx& t) {
              t.AuthList = {{BigInt::fromU64(1), addr(0x66), 3, 0, BigInt::fromU64(12345), BigInt::fromU64(678)}};
            }),
       0},
  };
  for (const auto& c : cases) {
    // A copy, because the signature is filled in below while the table row is const.
    TxData d = c.tx;
    int recid = 0;
    BigInt r, s;
    // Signs the record as it stands. For the legacy rows V must already hold its base value, since
    // it decides whether the chain id enters the payload.
    key.sign(Transaction(d), recid, r, s);
    // All kinds in the table name their signature fields V, R and S, so one generic visitor fills
    // them in.
    std::visit(
        [&](auto& t) {
          t.V = BigInt::fromU64(c.vBase + static_cast<uint64_t>(recid));
          t.R = r;
          t.S = s;
        },
        d);
    const Transaction tx(d);
    auto from = GetFrom(tx);
    ASSERT_TRUE(from.ok()) << c.name << ": " << from.error().text();
    EXPECT_EQ(*from, me) << c.name << ": " << FormatTx(tx);
    // A second recovery from the same transaction must give the same address, so the first may not
    // disturb it.
    auto again = GetFrom(tx);
    ASSERT_TRUE(again.ok()) << c.name;
    EXPECT_EQ(*again, *from) << c.name;
  }
}

TEST(Senders, InvalidChainIdsAndSignatureValuesFailCleanly) {
  // V = 35 / 36: chain id 0. V between 29 and 34 (and any other protected V
  // below 35) derives a negative chain id instead of wrapping around.
  struct ChainCase {
    uint64_t v;
    const char* text;
  };
  // The division rounds down, not toward zero: V 34 gives -1/2, which becomes -1, and V 2 gives
  // -33/2, which becomes -17. Rounding toward zero would turn 34 into chain id 0 and change the
  // message.
  const ChainCase chainCases[] = {{35, "invalid chainID 0"},  {36, "invalid chainID 0"},  {29, "invalid chainID -3"},
                                  {30, "invalid chainID -3"}, {33, "invalid chainID -1"}, {34, "invalid chainID -1"},
                                  {2, "invalid chainID -17"}};
  for (const auto& c : chainCases) {
    const Transaction tx(simpleLegacy(c.v));
    // GetFrom passes the signer's error on unchanged, without the recovery prefix that signature
    // errors get.
    EXPECT_EQ(GetSigner(tx).error().text(), c.text) << c.v;
    EXPECT_EQ(GetFrom(tx).error().text(), c.text) << c.v;
  }
  // A chain id that was not set and one that is zero are both refused, but with different texts.
  DynamicFeeTx noChain;
  EXPECT_EQ(GetFrom(Transaction(noChain)).error().text(), "invalid chainID <nil>");
  noChain.ChainID = BigInt{};
  EXPECT_EQ(GetFrom(Transaction(noChain)).error().text(), "invalid chainID 0");

  // The order of the secp256k1 group. A valid r lies between 1 and n - 1.
  const BigInt n = BigInt::fromBytes(hex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141"));
  const BigInt halfNPlus1 = BigInt::fromBytes(hex("7fffffffffffffffffffffffffffffff5d576e7357a4501ddfe92f46681b20a1"));
  // Ties the second constant to the first. n is odd, so half() rounds down to the largest s still
  // accepted, and the constant is one above it.
  ASSERT_EQ(halfNPlus1.minusU64(1), n.half());
  struct SigCase {
    const char* name;
    TxData tx;
  };
  // Takes r and s as plain numbers, so each row below can push one of them out of range and keep
  // the others ordinary.
  auto legacy = [&](uint64_t v, BigInt r, BigInt s) {
    LegacyTx t = simpleLegacy(v);
    t.R = std::move(r);
    t.S = std::move(s);
    return TxData(t);
  };
  auto dynamic = [&](BigInt v, BigInt r, BigInt s) {
    DynamicFeeTx t;
    t.ChainID = BigInt::fromU64(1);
    t.V = std::move(v);
    t.R = std::move(r);
    t.S = std::move(s);
    return TxData(t);
  };
  const BigInt one = BigInt::fromU64(1);
  // Each row must be refused for its signature values. V 0 and 1 are fine for building a legacy
  // payload but not for recovery. A typed V of 257 would look like a valid 1 if it were cut to a
  // byte, and the 40-byte V would not fit any machine integer.
  SigCase sigCases[] = {
      {"legacy V 0", legacy(0, one, one)},
      {"legacy V 1", legacy(1, one, one)},
      {"r zero", legacy(27, BigInt{}, one)},
      {"s zero", legacy(27, one, BigInt{})},
      {"r = n", legacy(27, n, one)},
      {"s above n/2", legacy(27, one, halfNPlus1)},
      {"typed V 2", dynamic(BigInt::fromU64(2), one, one)},
      {"typed V of 9 bits", dynamic(BigInt::fromU64(256 + 1), one, one)},
      {"typed V huge", dynamic(BigInt::fromBytes(Bytes(40, 0xFF)), one, one)},
      {"no signature", dynamic(BigInt{}, one, one)},
  };
  // The helper takes V as a number and cannot leave it out, so it is removed here. This relies on
  // "no signature" being the last row.
  std::get<DynamicFeeTx>(sigCases[std::size(sigCases) - 1].tx).V.reset();
  for (const auto& c : sigCases) {
    auto from = GetFrom(Transaction(c.tx));
    ASSERT_FALSE(from.ok()) << c.name;
    // Just the start and the end of the message are compared, as the details between them differ
    // per row.
    EXPECT_EQ(from.error().text().rfind(kRecoveryPrefix, 0), 0u) << c.name;
    EXPECT_TRUE(from.error().text().ends_with(", error=invalid transaction v, r, s values"))
        << c.name << ": " << from.error().text();
  }
  // The full message of one of them.
  EXPECT_EQ(GetFrom(Transaction(legacy(28, BigInt{}, one))).error().text(),
            kRecoveryPrefix +
                "tx.chainID=0, tx.signature=[v=28, r=0, s=1], tx.details={Type:0 Nonce:0 GasPrice:1 Gas:21000 "
                "To:0x" +
                k20x11 + " Value:0 Data:0x V:28 R:0 S:1}, error=invalid transaction v, r, s values");
  // A type-3 transaction: not supported by the rules.
  BlobTx blob;
  // Chain id and signature hold acceptable values, so the type is what gets refused.
  blob.ChainID = BigInt::fromU64(1);
  blob.V = BigInt{};
  blob.R = one;
  blob.S = one;
  auto from = GetFrom(Transaction(blob));
  EXPECT_TRUE(from.error().text().ends_with("error=transaction type not supported")) << from.error().text();
}
