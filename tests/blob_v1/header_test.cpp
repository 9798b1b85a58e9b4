// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "blob/v1/header.hpp"
#include "common/hex.hpp"

using blob::v1::Header;
using common::Bytes;

namespace {

// Fills the checksum with 0 to 31 so that each byte tells its own position and a shifted checksum
// shows in the written form.
Header checksummed() {
  Header h;
  for (size_t i = 0; i < h.DictChecksum.size(); ++i) h.DictChecksum[i] = static_cast<uint8_t>(i);
  return h;
}

// Also checks that the count WriteTo returns is the number of bytes that reached the sink.
Bytes written(const Header& h) {
  Bytes out;
  common::VectorWriter w(out);
  auto [n, err] = h.WriteTo(w);
  EXPECT_FALSE(err) << err.text();
  EXPECT_EQ(n, static_cast<int64_t>(out.size()));
  return out;
}

class FailingWriter final : public common::Writer {
 public:
  explicit FailingWriter(int okWrites) : ok_(okWrites) {}
  common::Error write(common::ByteView) override {
    // Counts calls, not bytes: with okWrites 2 the first two writes succeed and each later one
    // fails.
    if (ok_-- > 0) return {};
    return common::Error("sink full");
  }

 private:
  int ok_;
};

}  // namespace

TEST(Header, EmptyHeaderIs36Bytes) {
  const Bytes b = written(checksummed());
  // 2 version bytes, 32 checksum bytes and a 2-byte batch count make 36; the checksum's last byte,
  // 31, is at index 33.
  ASSERT_EQ(b.size(), 36u);
  EXPECT_EQ(b[0], 0xFF);
  EXPECT_EQ(b[1], 0xFF);
  EXPECT_EQ(b[2], 0x00);
  EXPECT_EQ(b[33], 31);
  EXPECT_EQ(b[34], 0);
  EXPECT_EQ(b[35], 0);
}

TEST(Header, OpenBatchIsWrittenSealedAndReadsBackEqual) {
  Header h = checksummed();
  h.BatchSizes = {100, 70000};
  h.addBlock(40);
  h.addBlock(60);
  const Bytes b = written(h);
  // Offset 34 skips version and checksum. A count of 3 follows, then 3-byte big-endian entries:
  // 100, 70000 (0x011170), and the open batch as 40 + 60 = 100.
  EXPECT_EQ(common::toHex({b.data() + 34, b.size() - 34}),
            "0003"
            "000064"
            "011170"
            "000064");

  Header back;
  common::ByteReader r(b);
  auto [n, err] = back.ReadFrom(r);
  ASSERT_FALSE(err) << err.text();
  EXPECT_EQ(n, 45);
  EXPECT_EQ(back.BatchSizes, (std::vector<int64_t>{100, 70000, 100}));
  EXPECT_TRUE(back.CurrBatchBlocksLen.empty());
  EXPECT_TRUE(back.Equals(h));
  EXPECT_TRUE(h.Equals(back));
}

TEST(Header, EqualsComparesOpenBatchesBySum) {
  Header a = checksummed(), b = checksummed();
  a.BatchSizes = b.BatchSizes = {5};
  // 20 + 30 and 50 seal to the same entry, so the split into blocks does not matter.
  a.CurrBatchBlocksLen = {20, 30};
  b.CurrBatchBlocksLen = {50};
  EXPECT_TRUE(a.Equals(b));
  b.CurrBatchBlocksLen = {60};
  EXPECT_FALSE(a.Equals(b));
  Header c = a;
  c.DictChecksum[0] ^= 1;
  EXPECT_FALSE(a.Equals(c));
  // Sealed form with a wrong last entry.
  Header sealed = checksummed();
  sealed.BatchSizes = {5, 49};
  EXPECT_FALSE(sealed.Equals(a));
}

TEST(Header, SealBatchIgnoresEmptyOpenBatch) {
  Header h;
  h.addBlock(7);
  h.sealBatch();
  // The second call finds nothing open and must not append a batch of size 0.
  h.sealBatch();
  EXPECT_EQ(h.BatchSizes, std::vector<int64_t>{7});
  h.addBlock(1);
  h.resetTable();
  EXPECT_TRUE(h.BatchSizes.empty());
  EXPECT_TRUE(h.CurrBatchBlocksLen.empty());
}

TEST(Header, WriteToRangeAndSinkErrorsReturnFixedCounts) {
  Header h = checksummed();
  // 2^24 is one more than 3 bytes can hold. The entry 1 before it is already written, so the count
  // is 36 + 3 = 39.
  h.BatchSizes = {1, int64_t{1} << 24};
  Bytes out;
  common::VectorWriter w(out);
  auto [n, err] = h.WriteTo(w);
  EXPECT_EQ(err.text(), "batch size out of range [0, 2²⁴)");
  EXPECT_EQ(n, 39);
  h.BatchSizes = {-1};
  EXPECT_EQ(h.WriteTo(w).n, 36);

  h.BatchSizes = {1, 2};
  // Version, checksum, batch count and each entry are separate writes of 2, 32, 2 and 3 bytes; the
  // count covers only those that succeeded.
  for (auto [okWrites, count] : std::vector<std::pair<int, int64_t>>{{0, 0}, {1, 2}, {2, 34}, {3, 36}, {4, 39}}) {
    FailingWriter fw(okWrites);
    auto [c, e] = h.WriteTo(fw);
    EXPECT_EQ(e.text(), "sink full");
    EXPECT_EQ(c, count) << okWrites;
  }
}

TEST(Header, ReadFromErrors) {
  struct Case {
    std::string hex;
    int64_t count;
    std::string error;
  };
  const std::string sum(64, '0');
  // EOF means the input ended on a field boundary, unexpected EOF that it ended inside a field.
  // Only whole fields are counted, so ff gives 0 and ffff00 gives 2.
  const std::vector<Case> cases = {
      {"", 0, "EOF"},
      {"ff", 0, "unexpected EOF"},
      {"0000", 2, "unsupported blob version 0"},
      {"fffe", 2, "unsupported blob version 65534"},
      {"ffff", 2, "EOF"},
      {"ffff00", 2, "unexpected EOF"},
      {"ffff" + sum, 34, "EOF"},
      {"ffff" + sum + "0002" + "000001", 39, "EOF"},
      {"ffff" + sum + "0002" + "000001" + "00", 39, "unexpected EOF"},
  };
  for (const auto& c : cases) {
    Header h;
    const Bytes b = *common::fromHex(c.hex);
    common::ByteReader r(b);
    auto [n, err] = h.ReadFrom(r);
    EXPECT_EQ(err.text(), c.error) << c.hex;
    EXPECT_EQ(n, c.count) << c.hex;
  }
}

TEST(Header, StringIsTheDefaultValueForm) {
  Header h;
  h.BatchSizes = {100};
  h.CurrBatchBlocksLen = {1, 2};
  h.DictChecksum[31] = 255;
  EXPECT_EQ(h.String(), "{[100] [1 2] [0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 255]}");
}
