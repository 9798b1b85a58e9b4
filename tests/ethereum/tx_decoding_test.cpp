// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "ethereum/codec.hpp"
#include "support/fixtures.hpp"
#include "test_util.hpp"

using namespace ethereum;
using ethtest::addr;
using ethtest::hex;

namespace {

// Bytes left after the transaction are not reported here; tests that care about the reader's
// position set up a reader of their own.
common::Result<TxData> decodeHex(std::string_view h) {
  const Bytes in = hex(h);
  common::ByteReader r(in);
  return DecodeTxFromBytes(r);
}

std::string errorOf(std::string_view h) {
  auto r = decodeHex(h);
  // Success is returned as a text too, so an input that decodes when it should not shows up as a
  // plain mismatch.
  return r.ok() ? "<ok>" : r.error().text();
}

// Encodes items given as already-encoded hex pieces into one list.
std::string listOf(std::initializer_list<std::string> items) {
  Bytes out;
  RlpWriter w(out);
  const size_t m = w.beginList();
  // Pieces go in unchecked and unchanged. That allows a list where a number belongs, or leading
  // zeros, and the result of one call can be an item of the next.
  for (const auto& i : items) w.raw(hex(i));
  w.endList(m);
  return common::toHex(out);
}

// 94 is 80 + 20, the prefix of a 20-byte string.
const std::string kTo = "94" + std::string(40, '1');

}  // namespace

TEST(DecodeTx, FirstByteAndFraming) {
  struct Case {
    std::string in;
    std::string error;
  };
  // The first byte decides the path: 01, 02 and 04 lead to typed lists, and a list prefix above c0
  // to a legacy one. Each count row is one item off: seven legacy items where 6 or 9 are accepted,
  // nine for an access list transaction that takes 8, eight for a dynamic one that takes 9, and
  // nine for a set code one that takes 10.
  const Case cases[] = {
      {"", "empty buffer"},
      {"00", "unexpected first byte: 0"},
      {"03c0", "unexpected first byte: 3"},
      {"05c0", "unexpected first byte: 5"},
      {"c0", "unexpected first byte: c0"},
      {"04", "could not rlp decode transaction: EOF"},
      {"0280", "could not rlp decode transaction: rlp: expected input list"},
      {"02c5", "could not rlp decode transaction: rlp: value size exceeds available input length"},
      {"c7"
       "80808080808080",
       "unexpected number of field"},
      {"01" + listOf({"80", "80", "80", "80", "80", "80", "80", "c0", "80"}),
       "invalid number of field for an access list transaction"},
      {"02" + listOf({"80", "80", "80", "80", "80", "80", "80", "c0"}),
       "invalid number of field for a dynamic transaction"},
      {"04" + listOf({"80", "80", "80", "80", "80", "80", "80", "80", "c0"}),
       "invalid number of field for a set code transaction"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(c.in), c.error) << c.in;
}

TEST(DecodeTx, LegacyItemsAndReaderPosition) {
  // 6 items, then a 9-item payload whose last three items are lists: both
  // decode, one after the other, and the reader stops after each.
  const std::string six = listOf({"09", "01", "825208", kTo, "80", "82abcd"});
  // The signing form puts the chain id and two zeros in the last three places. Lists there would
  // be type errors if they were converted, so decoding proves that they are skipped.
  const std::string nine = listOf({"0a", "01", "825208", "80", "80", "80", "c0", "c1c0", "c0"});
  const Bytes in = hex(six + nine + "ff");
  common::ByteReader r(in);
  auto a = DecodeTxFromBytes(r);
  ASSERT_TRUE(a.ok()) << a.error().text();
  // six is hex text, two characters per byte.
  EXPECT_EQ(r.position(), six.size() / 2);
  const auto& la = std::get<LegacyTx>(*a);
  EXPECT_EQ(la.Nonce, 9u);
  EXPECT_EQ(la.Gas, 21000u);
  EXPECT_EQ(la.To, addr(0x11));
  EXPECT_EQ(la.Data, hex("abcd"));
  // A signing payload carries no signature, so these stay unset instead of becoming zero.
  EXPECT_FALSE(la.V || la.R || la.S);
  auto b = DecodeTxFromBytes(r);
  ASSERT_TRUE(b.ok()) << b.error().text();
  EXPECT_FALSE(std::get<LegacyTx>(*b).To.has_value());  // contract creation
  // Just the ff is left, so the second decode also stopped at the end of its own list.
  EXPECT_EQ(r.remaining(), 1u);
}

TEST(DecodeTx, LenientConversions) {
  // nonce of 9 bytes keeps its low 64 bits; a 21-byte "to" keeps the last 20;
  // a 19-byte one is right-aligned; numbers may carry leading zeros.
  auto t = decodeHex(listOf({"89010000000000000005", "820001", "825208", "95ff" + std::string(40, '2'), "80", "80"}));
  ASSERT_TRUE(t.ok()) << t.error().text();
  // The input is 2^64 + 5, which the strict RlpReader would refuse as too long. Here the high byte
  // is dropped and 5 remains.
  EXPECT_EQ(std::get<LegacyTx>(*t).Nonce, 5u);
  // Read from 00 01, a form that the strict reader rejects for its leading zero.
  EXPECT_EQ(std::get<LegacyTx>(*t).GasPrice, BigInt::fromU64(1));
  EXPECT_EQ(std::get<LegacyTx>(*t).To, addr(0x22));
  auto s = decodeHex(listOf({"80", "80", "80", "93" + std::string(38, '3'), "80", "80"}));
  ASSERT_TRUE(s.ok());
  EthAddress want = addr(0x33);
  // The 19 bytes fill the end of the address, which leaves the first byte zero.
  want[0] = 0;
  EXPECT_EQ(std::get<LegacyTx>(*s).To, want);
}

TEST(DecodeTx, ItemErrorsAreNamedAndJoinedInOrder) {
  // Conversion goes on after a bad item, and the messages are joined by newlines in item order.
  // The price between the two bad items is valid and adds nothing.
  EXPECT_EQ(errorOf(listOf({"c0", "80", "c180", "80", "80", "80"})),
            "unsupported type uint64 for nonce\nunsupported type uint64 for gas");
  // Entry 1's first storage key is a list; entry 0 has a third item (ignored).
  const std::string key = "a0" + std::string(64, '0');
  const std::string al = listOf({listOf({kTo, listOf({key}), "80"}), listOf({kTo, listOf({"c0", key})})});
  EXPECT_EQ(errorOf("01" + listOf({"01", "80", "80", "80", kTo, "80", "80", al})),
            "unsupported type Hash for access-list[1].storage-key[0]");
  // Two faults of different kinds: a list as the value, and a string where the access list should
  // be. The second message holds the raw bytes ab cd, not their hex.
  EXPECT_EQ(errorOf("02" + listOf({"01", "80", "80", "80", "80", kTo, "c0", "80", "82abcd"})),
            "unsupported type BigInt for value\n"
            "could not decode access-list (value \xab\xcd, type []byte) as type AccessList");
  // Too few items in a tuple is an error, while extra ones are ignored.
  EXPECT_EQ(errorOf("02" + listOf({"01", "80", "80", "80", "80", kTo, "80", "80", listOf({listOf({kTo})})})),
            "could not decode access-list[0]: an access tuple needs 2 items, got 1");

  // An access tuple with three items converts its first two.
  auto ok = decodeHex("01" + listOf({"01", "80", "80", "80", kTo, "80", "80", listOf({listOf({kTo, "c0", "c0"})})}));
  ASSERT_TRUE(ok.ok()) << ok.error().text();
  const auto& t = std::get<AccessListTx>(*ok);
  ASSERT_EQ(t.AccessList.size(), 1u);
  EXPECT_EQ(t.AccessList[0].Address, addr(0x11));
  // The tuple's second item is an empty list, so there are no keys, and the third leaves no trace.
  EXPECT_TRUE(t.AccessList[0].StorageKeys.empty());
  EXPECT_EQ(t.ChainID, BigInt::fromU64(1));
}

TEST(DecodeTx, SetCodeAuthorizations) {
  // In order: chain id, address, nonce, V, R and S.
  const std::string auth = listOf({"01", "94" + std::string(40, '6'), "03", "01", "05", "06"});
  auto t = decodeHex("04" + listOf({"01", "80", "02", "03", "825208", kTo, "80", "80", "c0", listOf({auth})}));
  ASSERT_TRUE(t.ok()) << t.error().text();
  const auto& sc = std::get<SetCodeTx>(*t);
  ASSERT_EQ(sc.AuthList.size(), 1u);
  // The outer parentheses are needed, since the macro would otherwise split its arguments at the
  // commas inside the braces.
  EXPECT_EQ(sc.AuthList[0],
            (SetCodeAuthorization{BigInt::fromU64(1), addr(0x66), 3, 1, BigInt::fromU64(5), BigInt::fromU64(6)}));
  // The nonce is a list here. Placed after a good entry, it must be reported with index 1.
  const std::string bad = listOf({"01", "94" + std::string(40, '6'), "c0", "01", "05", "06"});
  EXPECT_EQ(errorOf("04" + listOf({"01", "80", "02", "03", "825208", kTo, "80", "80", "c0", listOf({auth, bad})})),
            "unsupported type uint64 for authorization-list[1].nonce");
}

// EncodeTxForSigning and DecodeTxFromBytes are checked as inverses on real transactions, apart
// from the signature, which the payload does not contain.
TEST(DecodeTx, MainnetSigningPayloadsDecodeToTheSameFields) {
  size_t n = 0;
  for (const auto& file : testsupport::mainnetBlockFiles()) {
    auto block = DecodeBlockRlp(testsupport::readFixture(file));
    ASSERT_TRUE(block.ok());
    for (const auto& tx : block->Transactions) {
      // The encoder refuses this type, so there would be no payload to decode.
      if (tx.Type() == kBlobTxType) continue;
      auto payload = EncodeTxForSigning(tx);
      ASSERT_TRUE(payload.ok()) << payload.error().text();
      common::ByteReader r(*payload);
      auto back = DecodeTxFromBytes(r);
      ASSERT_TRUE(back.ok()) << back.error().text();
      EXPECT_TRUE(r.empty());
      TxData want = tx.Inner();
      // The decoded record has no signature, so the expected copy loses its own. For legacy
      // transactions this also drops the chain id, which is held in V alone.
      std::visit([](auto& t) { t.V.reset(), t.R.reset(), t.S.reset(); }, want);
      EXPECT_EQ(*back, want) << file << " " << FormatTx(tx);
      ++n;
    }
  }
  // Also proves that the loop ran over real data. The 7 belongs to the present fixtures and
  // changes with them.
  EXPECT_EQ(n, testsupport::mainnetSenders().size() - 7);  // all but the 7 blob transactions
}
