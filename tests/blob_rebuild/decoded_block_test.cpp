// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "blob/rebuild/decoded_block.hpp"
#include "common/hex.hpp"
#include "ethereum/signature.hpp"
#include "ethereum/tx_encoding.hpp"
#include "support/fixtures.hpp"

using namespace ethereum;
using blob::rebuild::DecodedBlockData;
using blob::rebuild::InjectFromAddressIntoR;

namespace {

// Only the last of the 20 bytes is set, so the address read as a big-endian number equals the
// argument: addrOf(4) becomes R = 4.
EthAddress addrOf(uint8_t last) {
  EthAddress a{};
  a[19] = last;
  return a;
}

// Decodes an encoding as a generic item tree.
RlpItem items(const Bytes& enc) {
  common::ByteReader r(enc);
  auto it = DecodeRlpItem(r);
  EXPECT_TRUE(it.ok()) << it.error().text();
  // A failed decode gives an empty item, so the caller's own checks fail instead of dereferencing
  // an error result.
  return it.ok() ? *it : RlpItem{};
}

}  // namespace

TEST(InjectFromAddressIntoR, SenderGoesIntoRAndSIsOne) {
  DynamicFeeTx d;
  d.ChainID = BigInt::fromU64(1);
  d.Data = {1, 2, 3};
  // Kept as a separate copy, to show after the call that injection left its argument alone.
  const TxData original = d;
  const Transaction tx = InjectFromAddressIntoR(original, addrOf(1));
  EXPECT_EQ(tx.Type(), kDynamicFeeTxType);
  EXPECT_EQ(tx.R(), BigInt::fromU64(1));
  EXPECT_EQ(tx.S(), BigInt::fromU64(1));
  EXPECT_FALSE(tx.V().has_value());  // encodes as zero
  EXPECT_EQ(tx.Data(), d.Data);
  EXPECT_EQ(original, TxData(d));  // the record is not modified
  // The zero address still gives an R that is present, with value zero. SenderFromR depends on
  // this to tell it from a missing R.
  EXPECT_TRUE(InjectFromAddressIntoR(LegacyTx{}, EthAddress{}).R()->isZero());
}

TEST(SenderFromR, GivesBackWhatWasInjected) {
  EthAddress full;
  for (size_t i = 0; i < full.size(); ++i) full[i] = static_cast<uint8_t>(0x80 + i);
  // A number drops leading zero bytes, so reading the sender back has to pad to 20 bytes. The
  // three addresses need 20, 19 and no bytes of padding.
  for (const EthAddress& from : {EthAddress{}, addrOf(1), full}) {
    EXPECT_EQ(blob::rebuild::SenderFromR(InjectFromAddressIntoR(AccessListTx{}, from)), from);
  }
  LegacyTx noR;
  EXPECT_FALSE(blob::rebuild::SenderFromR(Transaction(noR)).has_value());
  LegacyTx longR;
  // 21 bytes of 0x01 make a number too large for a 20-byte address. It must be refused, not cut
  // down.
  longR.R = BigInt::fromBytes(Bytes(21, 0x01));
  EXPECT_FALSE(blob::rebuild::SenderFromR(Transaction(longR)).has_value());
}

TEST(ToStd, HeaderValuesOfAnEmptyBlock) {
  DecodedBlockData d;
  d.BlockHash.fill(0xAB);
  // The value needs more than 32 bits: 4294967301 encodes as the five bytes 1, 0, 0, 0, 5, checked
  // below. A timestamp narrowed to 32 bits would come back as 5.
  d.Timestamp = (uint64_t{1} << 32) + 5;
  const Block b = d.ToStd();
  EXPECT_EQ(b.Head.ParentHash, d.BlockHash);
  EXPECT_EQ(b.Head.Time, d.Timestamp);
  EXPECT_EQ(b.Head.TxHash, kEmptyRootHash);
  EXPECT_EQ(b.Head.ReceiptHash, kEmptyRootHash);
  EXPECT_EQ(b.Head.UncleHash, kEmptyUncleHash);
  // Ties both constants to their definition: the Keccak-256 hashes of an encoded empty string and
  // an encoded empty list.
  EXPECT_EQ(common::toHex(kEmptyRootHash), common::toHex(common::keccak256(Bytes{0x80})));
  EXPECT_EQ(common::toHex(kEmptyUncleHash), common::toHex(common::keccak256(Bytes{0xC0})));

  const RlpItem block = items(EncodeBlockRlp(b));
  // The three parts are the header, the transactions and the uncles. A withdrawals list would be a
  // fourth.
  ASSERT_EQ(block.list.size(), 3u);  // no withdrawals
  ASSERT_EQ(block.list[0].list.size(), 15u);
  EXPECT_TRUE(block.list[1].list.empty());
  EXPECT_TRUE(block.list[2].list.empty());
  // Number, difficulty, gas fields and extra are empty strings.
  for (size_t i : {7u, 8u, 9u, 10u, 12u}) EXPECT_TRUE(block.list[0].list[i].str.empty()) << i;
  EXPECT_EQ(block.list[0].list[11].str, (Bytes{1, 0, 0, 0, 5}));

  // A v0 block has no stored hash: the parent hash is zero.
  EXPECT_EQ(DecodedBlockData{}.ToStd().Head.ParentHash, Hash{});
}

TEST(ToStd, TransactionsInStandardFormIncludingSetCode) {
  DecodedBlockData d;
  LegacyTx legacy;
  legacy.Nonce = 7;
  AccessListTx al;
  al.ChainID = BigInt::fromU64(1);
  DynamicFeeTx df;
  df.ChainID = BigInt::fromU64(1);
  SetCodeTx sc;
  sc.ChainID = BigInt::fromU64(1);
  sc.To = addrOf(9);
  // The authorization carries its own signature values, 2 and 3. They differ from the
  // transaction's R = 4 and S = 1, so a mix-up between the two levels would show.
  sc.AuthList.push_back({BigInt::fromU64(1), addrOf(8), 1, 1, BigInt::fromU64(2), BigInt::fromU64(3)});
  d.Txs = {legacy, al, df, sc};
  // Froms runs parallel to Txs: the sender at index i belongs to the transaction at index i.
  d.Froms = {addrOf(1), addrOf(2), addrOf(3), addrOf(4)};
  const Block b = d.ToStd();
  EXPECT_EQ(b.Head.TxHash, Hash{});  // not computed

  const Bytes enc = EncodeBlockRlp(b);
  const RlpItem block = items(enc);
  const auto& txs = block.list[1].list;
  ASSERT_EQ(txs.size(), 4u);
  // In a block a legacy transaction is a plain list, while a typed one is a byte string that
  // starts with its type byte.
  ASSERT_TRUE(txs[0].isList);
  EXPECT_EQ(txs[0].list.size(), 9u);
  EXPECT_EQ(txs[0].list[7].str, (Bytes{1}));  // R = sender
  EXPECT_EQ(txs[0].list[8].str, (Bytes{1}));  // S = 1
  // Indexed by transaction type, with zeros for the types the loop does not visit. Each count
  // includes the three signature fields, for example 8 + 3 = 11 for type 1.
  const size_t wantItems[] = {0, 11, 12, 0, 13};
  for (uint8_t type : {uint8_t{1}, uint8_t{2}, uint8_t{4}}) {
    // Types 1 and 2 sit at the index equal to their type. Type 4 is at index 3 because the block
    // has no type 3 transaction.
    const auto& t = txs[type == 4 ? 3 : type];
    ASSERT_FALSE(t.isList);
    EXPECT_EQ(t.str[0], type);
    const RlpItem inner = items(Bytes(t.str.begin() + 1, t.str.end()));
    EXPECT_EQ(inner.list.size(), wantItems[type]) << int{type};
  }

  // The rebuilt block decodes as a standard block; the type-4 transaction has
  // V 0, R the sender and S 1.
  auto back = DecodeBlockRlp(enc);
  ASSERT_TRUE(back.ok()) << back.error().text();
  const Transaction& t4 = back->Transactions[3];
  EXPECT_EQ(t4.Type(), kSetCodeTxType);
  EXPECT_TRUE(t4.V()->isZero());
  EXPECT_EQ(t4.R(), BigInt::fromU64(4));
  EXPECT_EQ(t4.S(), BigInt::fromU64(1));
  EXPECT_EQ(std::get<SetCodeTx>(t4.Inner()).AuthList, sc.AuthList);
}

TEST(ToStd, MainnetBlockThroughSendersAndPayloads) {
  auto block = DecodeBlockRlp(testsupport::readFixture("mainnet/22869878.rlp"));
  ASSERT_TRUE(block.ok());
  DecodedBlockData d;
  d.BlockHash = block->Hash();
  d.Timestamp = block->Time();
  for (const auto& tx : block->Transactions) {
    // Blob transactions are left out of the record, so the later counts compare with d.Txs and not
    // with the source block.
    if (tx.Type() == kBlobTxType) continue;
    auto from = GetFrom(tx);
    ASSERT_TRUE(from.ok()) << from.error().text();
    // Encoding for signing drops the signature. The decoded record therefore has no R of its own,
    // and the R checked below can only come from the sender put in by ToStd.
    auto payload = EncodeTxForSigning(tx);
    ASSERT_TRUE(payload.ok());
    common::ByteReader r(*payload);
    auto rec = DecodeTxFromBytes(r);
    ASSERT_TRUE(rec.ok()) << rec.error().text();
    // Sender and record are appended in the same pass, after every check, which keeps the two
    // vectors aligned.
    d.Froms.push_back(*from);
    d.Txs.push_back(std::move(*rec));
  }
  auto back = DecodeBlockRlp(EncodeBlockRlp(d.ToStd()));
  ASSERT_TRUE(back.ok()) << back.error().text();
  EXPECT_EQ(back->Head.ParentHash, block->Hash());
  ASSERT_EQ(back->Transactions.size(), d.Txs.size());
  size_t setCode = 0;
  for (size_t i = 0; i < d.Txs.size(); ++i) {
    const auto& t = back->Transactions[i];
    EXPECT_EQ(t.R(), BigInt::fromBytes(d.Froms[i]));
    EXPECT_EQ(t.Type(), TxType(d.Txs[i]));
    setCode += t.Type() == kSetCodeTxType;
  }
  // Makes sure the fixture really exercises set-code transactions, so the loop above cannot pass
  // without having met one.
  EXPECT_EQ(setCode, 2u);
}
