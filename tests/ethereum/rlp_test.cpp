// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "ethereum/rlp.hpp"
#include "test_util.hpp"

using namespace ethereum;
using ethtest::hex;

// One list covers the integer and string forms together; its expected hex below is split so that
// each line is one item.
TEST(Rlp, EncodesStringsIntegersAndLists) {
  Bytes out;
  RlpWriter w(out);
  // The list's length is not known yet. beginList returns a mark, and endList uses it to put the
  // prefix in front of what was written since.
  const size_t m = w.beginList();
  // Zero is the empty string, so it becomes 80 and not 00.
  w.u64(0);                        // 80
  w.u64(0x7F);                     // 7f
  w.u64(0x80);                     // 81 80
  w.u64(0x0102030405060708);       // 88 ...
  // As a string, a single 00 byte stands for itself, unlike the integer zero above.
  w.bytes(hex("00"));              // 00
  w.big(BigInt::fromU64(1024));    // 82 04 00
  // An unset number encodes the same as zero, so the difference is lost on the wire.
  w.big(std::optional<BigInt>{});  // 80
  w.endList(m);
  // The items take 1 + 1 + 2 + 9 + 1 + 3 + 1 = 18 bytes, 0x12, so the list prefix is c0 + 12 = d2.
  EXPECT_EQ(common::toHex(out),
            "d280"
            "7f"
            "8180"
            "880102030405060708"
            "00"
            "820400"
            "80");

  // 56 bytes take the long form; a list of 56 bytes too.
  out.clear();
  // The short form ends at 55 bytes. From 56 on, the prefix is b7 plus the number of length bytes,
  // here b8, followed by the length 38. The writer appends to out, so clearing out is enough to
  // reuse it.
  w.bytes(Bytes(56, 0xAA));
  EXPECT_EQ(common::toHex(ByteView(out).first(2)), "b838");
  out.clear();
  const size_t l = w.beginList();
  // Each 1 takes one byte, so the payload is 56 bytes. The long list prefix f8 38 adds two more,
  // 58 in total.
  for (int i = 0; i < 56; ++i) w.u64(1);
  w.endList(l);
  EXPECT_EQ(common::toHex(ByteView(out).first(2)), "f838");
  EXPECT_EQ(out.size(), 58u);
}

TEST(Rlp, RejectsNonCanonicalAndOverlongValues) {
  struct Case {
    const char* hex;
    const char* error;
  };
  const Case cases[] = {
      {"", "EOF"},
      {"8105", "rlp: non-canonical size information"},      // single byte wrapped
      {"b80141", "rlp: non-canonical size information"},    // short length in long form
      {"b9003841", "rlp: non-canonical size information"},  // leading zero in the length
      {"83aabb", "rlp: value size exceeds available input length"},
      {"b9", "unexpected EOF"},
      {"c3c401020304", "rlp: element is larger than containing list"},  // runs past its list
      {"c2820102", "rlp: element is larger than containing list"},
  };
  // A failed decode must leave the reader where it was, at 0, even when the fault lies inside a
  // nested item, as in c3 c4 ..., where the inner list claims 4 bytes but the outer one holds 3.
  for (const auto& c : cases) {
    common::Bytes in = hex(c.hex);
    common::ByteReader r(in);
    auto item = DecodeRlpItem(r);
    ASSERT_FALSE(item.ok()) << c.hex;
    EXPECT_EQ(item.error().text(), c.error) << c.hex;
    EXPECT_EQ(r.position(), 0u);
  }
}

TEST(Rlp, IntegersMustBeMinimal) {
  // Two inputs in one buffer: the first four bytes are a list holding the string 00 01, and the
  // fifth is a bare 00.
  const Bytes in =
      hex("c3820001"
          "00");
  RlpReader top(ByteView(in).first(4));
  // An empty reader as a placeholder; list() below points it at the list's payload.
  RlpReader items(ByteView{}, true);
  // The returned error tests false on success.
  ASSERT_FALSE(top.list(items));
  uint64_t v = 0;
  EXPECT_EQ(items.u64(v).text(), "rlp: non-canonical integer (leading zero bytes)");
  RlpReader zero(ByteView(in).subspan(4));
  // A bare 00 is refused too, since the canonical zero is 80.
  EXPECT_EQ(zero.u64(v).text(), "rlp: non-canonical integer (leading zero bytes)");
  // Nine bytes holding 2^64, minimal in form but one more than a uint64 can hold.
  const Bytes nine = hex("89010000000000000000");
  EXPECT_EQ(RlpReader(nine).u64(v).text(), "rlp: input string too long for uint64");
}

TEST(Rlp, GenericItemsRoundTripAndStopAfterOneValue) {
  const Bytes in =
      hex("c7c0c1c082abcd05"
          "ff");
  common::ByteReader r(in);
  auto item = DecodeRlpItem(r);
  ASSERT_TRUE(item.ok()) << item.error().text();
  // The list is c7 plus 7 payload bytes, so the reader stops at 8 and leaves the ff unread.
  EXPECT_EQ(r.position(), 8u);
  ASSERT_TRUE(item->isList);
  ASSERT_EQ(item->list.size(), 4u);
  EXPECT_TRUE(item->list[1].isList);
  EXPECT_EQ(item->list[2].str, hex("abcd"));
  EXPECT_EQ(item->list[3].str, hex("05"));
  Bytes back;
  RlpWriter w(back);
  EncodeRlpItem(w, *item);
  // Compared without the final ff, which was not part of the value.
  EXPECT_EQ(back, Bytes(in.begin(), in.end() - 1));

  // 81 80 is a valid string of the single byte 0x80, so what fails is the demand for a list.
  const Bytes str = hex("8180");
  common::ByteReader s(str);
  EXPECT_EQ(DecodeRlpList(s).error().text(), "rlp: expected input list");
}

// `levels` lists nested in one another, built inside out in linear time.
static Bytes nestedLists(size_t levels) {
  // Starts from the innermost empty list, with the bytes kept in reverse order. Each outer prefix
  // is then appended at the end, where inserting at the front would move all earlier bytes for
  // each level. The prefix is reversed as well, so the final reversal restores it.
  Bytes reversed = {0xC0};
  for (size_t i = 1; i < levels; ++i) {
    Bytes prefix;
    AppendRlpPrefix(prefix, reversed.size(), 0xC0);
    reversed.insert(reversed.end(), prefix.rbegin(), prefix.rend());
  }
  return Bytes(reversed.rbegin(), reversed.rend());
}

TEST(Rlp, DeepNestingFailsCleanly) {
  // Far deeper than the limit, so decoding has to give up with an error instead of recursing all
  // the way down.
  const Bytes deep = nestedLists(100000);
  common::ByteReader r(deep);
  auto item = DecodeRlpItem(r);
  ASSERT_FALSE(item.ok());
  EXPECT_EQ(item.error().text(), "rlp: lists nested deeper than 1024");

  // Within the limit the same shape decodes.
  const Bytes ok = nestedLists(kMaxRlpDepth);
  common::ByteReader r2(ok);
  EXPECT_TRUE(DecodeRlpItem(r2).ok());
}
