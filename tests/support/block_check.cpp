// SPDX-License-Identifier: Apache-2.0
#include "support/block_check.hpp"

#include <gtest/gtest.h>

#include "blob/rebuild/decoded_block.hpp"
#include "common/hex.hpp"
#include "ethereum/codec.hpp"
#include "ethereum/tx_encoding.hpp"

namespace testsupport {

// Decodes both blocks and compares them field by field, first the header, then each transaction at
// the same index. The `ASSERT_` checks return from this function only, so a caller goes on after a
// fatal mismatch. The decode checks come first because the later lines read through both results.
void expectBlockReadBack(const common::Bytes& item, const common::Bytes& input, const std::vector<std::string>& senders,
                         const std::string& label) {
  auto got = ethereum::DecodeBlockRlp(item);
  ASSERT_TRUE(got.ok()) << label << ": " << got.error().text();
  auto want = ethereum::DecodeBlockRlp(input);
  ASSERT_TRUE(want.ok()) << label << ": " << want.error().text();
  EXPECT_EQ(got->Head.ParentHash, want->Hash()) << label;
  EXPECT_EQ(got->Head.Time, want->Head.Time) << label;
  // Both size checks must stop the function, since one index `t` reads all three lists below.
  ASSERT_EQ(got->Transactions.size(), want->Transactions.size()) << label;
  ASSERT_EQ(senders.size(), want->Transactions.size()) << label;
  for (size_t t = 0; t < got->Transactions.size(); ++t) {
    const auto& g = got->Transactions[t];
    const auto& w = want->Transactions[t];
    EXPECT_EQ(g.Type(), w.Type());
    EXPECT_EQ(g.Nonce(), w.Nonce());
    EXPECT_EQ(g.Gas(), w.Gas());
    EXPECT_EQ(g.To(), w.To());
    EXPECT_EQ(g.Value(), w.Value());
    EXPECT_EQ(g.Data(), w.Data());
    if (w.Type() != 0) {
      EXPECT_EQ(ethereum::EncodeTxForSigning(g).value(), ethereum::EncodeTxForSigning(w).value());
    }
    // Here R holds the sender and not a signature value, so it is turned back into an address
    // before the comparison.
    const auto inR = blob::rebuild::SenderFromR(g);
    ASSERT_TRUE(inR.has_value()) << label << " #" << t;
    EXPECT_EQ("0x" + common::toHex(*inR), senders[t]) << label << " #" << t;
    EXPECT_EQ(*g.S(), ethereum::BigInt::fromU64(1)) << label << " #" << t;
  }
}

}  // namespace testsupport
