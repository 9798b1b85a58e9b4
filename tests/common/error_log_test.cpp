// SPDX-License-Identifier: Apache-2.0
// The bounded error log: same text as joining the failures, a cap with a
// dropped-count line, and replace/clear semantics.
#include <string>

#include <gtest/gtest.h>

#include "common/error.hpp"
#include "common/error_log.hpp"

using common::Error;
using common::ErrorLog;

// With up to the cap's number of failures, the log must read exactly like Error::join over the
// same errors, and its combined error must still lead back to each of them.
TEST(ErrorLog, TextIsTheJoinOfTheFailures) {
  ErrorLog log;
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(log.text(), "");
  EXPECT_FALSE(log.error());
  const Error a("first"), b("second"), c("third\nof two lines");
  log.append(a);
  // An empty Error is not recorded. The next line proves it: with a single failure, error() is
  // that very error and not a join around it.
  log.append(Error{});
  EXPECT_TRUE(log.error().sameAs(a));
  log.append(b);
  log.append(c);
  EXPECT_EQ(log.text(), Error::join({a, b, c}).text());
  EXPECT_EQ(log.error().text(), log.text());
  EXPECT_TRUE(log.error().is(b));
  // Only the failures' own bytes count, not the newlines between them: 5 + 6 + 18 = 29, while
  // text() is 31 bytes long.
  EXPECT_EQ(log.textBytes(), a.text().size() + b.text().size() + c.text().size());
}

TEST(ErrorLog, ReplaceAndClearStartOver) {
  ErrorLog log(2);
  for (int i = 0; i < 5; ++i) log.append(common::errorf("e{}", i));
  // Five failures with a cap of 2 leave e3 and e4, so 3 were dropped.
  EXPECT_EQ(log.dropped(), 3u);
  log.replace(Error("write failed"));
  EXPECT_EQ(log.text(), "write failed");
  EXPECT_EQ(log.dropped(), 0u);
  // Replacing with no error leaves an empty log, the same state as clear().
  log.replace(Error{});
  EXPECT_TRUE(log.empty());
  log.append(Error("x"));
  log.clear();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(log.textBytes(), 0u);
}

TEST(ErrorLog, KeepsTheNewestAndCountsTheDropped) {
  ErrorLog log(3);
  for (int i = 0; i < 3; ++i) log.append(common::errorf("e{}", i));
  EXPECT_EQ(log.text(), "e0\ne1\ne2");
  log.append(Error("e3"));
  EXPECT_EQ(log.text(), "(1 earlier errors dropped)\ne1\ne2\ne3");
  for (int i = 4; i < 1000; ++i) log.append(common::errorf("e{}", i));
  EXPECT_EQ(log.size(), 3u);
  // e0 to e999 are 1000 failures. Three are kept, so the count line says 997, and it grows in
  // place rather than being added once per drop.
  EXPECT_EQ(log.text(), "(997 earlier errors dropped)\ne997\ne998\ne999");
  EXPECT_EQ(log.error().text(), log.text());
  // Three texts of four bytes each. The count line and the separators are left out.
  EXPECT_EQ(log.textBytes(), 12u);
}

TEST(ErrorLog, DefaultCapIsAThousandFailures) {
  ErrorLog log;
  const Error e("failed to decode RLP block: rlp: value size exceeds available input length");
  for (int i = 0; i < 20000; ++i) log.append(e);
  EXPECT_EQ(log.size(), ErrorLog::kDefaultCapacity);
  EXPECT_EQ(log.dropped(), 19000u);
  EXPECT_EQ(log.textBytes(), ErrorLog::kDefaultCapacity * e.text().size());
  // rfind from position 0 can match only at the start, so this is a prefix check that does not
  // search the long text.
  EXPECT_EQ(log.text().rfind("(19000 earlier errors dropped)\n" + e.text() + "\n", 0), 0u);
}

// An Error with an empty text is still a failure, unlike Error{}. The separator must therefore
// depend on whether a failure came before, not on whether the text so far is empty.
TEST(ErrorLog, AnEmptyFirstTextStillGetsItsSeparator) {
  ErrorLog log;
  log.append(Error(""));
  log.append(Error("b"));
  EXPECT_EQ(log.text(), "\nb");
}
