// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "common/error.hpp"

using common::Error;

// A default Error converts to false, which is why the tests read EXPECT_FALSE on a returned Error
// as success.
TEST(Error, EmptyMeansNoError) {
  Error e;
  EXPECT_FALSE(e);
  EXPECT_EQ(e.text(), "");
}

// The prefix is joined to the inner text as it stands, so the caller supplies the colon and space.
// is() looks from the wrapper down to its cause and not the other way.
TEST(Error, WrapKeepsCauseAndText) {
  Error inner("expected 0 or 1");
  Error outer = Error::wrap("failed to read header: ", inner);
  EXPECT_EQ(outer.text(), "failed to read header: expected 0 or 1");
  EXPECT_TRUE(outer.is(inner));
  EXPECT_TRUE(outer.cause().sameAs(inner));
  EXPECT_FALSE(inner.is(outer));
}

TEST(Error, JoinSkipsEmptyAndSeparatesByNewline) {
  Error a("first"), b("second");
  // Joining nothing but empty errors is itself no error, so results can be joined without checking
  // them first.
  EXPECT_FALSE(Error::join(Error{}, Error{}));
  EXPECT_EQ(Error::join({a, Error{}, b}).text(), "first\nsecond");
  Error j = Error::join(a, b);
  EXPECT_TRUE(j.isJoin());
  EXPECT_TRUE(j.is(a));
  EXPECT_TRUE(j.is(b));
  EXPECT_EQ(j.causes().size(), 2u);
}

// is() goes by identity, not text, so each call of ErrEOF() has to yield the same error.
TEST(Error, SentinelsAreReachableThroughWraps) {
  Error e = Error::wrap("could not decode nb txs: ", common::ErrEOF());
  EXPECT_EQ(e.text(), "could not decode nb txs: EOF");
  EXPECT_TRUE(e.is(common::ErrEOF()));
  EXPECT_FALSE(e.is(common::ErrUnexpectedEOF()));
}

TEST(Error, CodesTravelWithTheError) {
  using common::ErrorCode;
  const Error leaf(ErrorCode::Dictionary, "open d: no such file or directory");
  const Error wrapped = Error::wrap("loading: ", leaf);
  EXPECT_EQ(wrapped.code(), ErrorCode::Dictionary);
  // The first cause has no code, so the join takes the code of the next one that has.
  EXPECT_EQ(Error::join(Error("uncoded"), wrapped).code(), ErrorCode::Dictionary);
  EXPECT_EQ(Error::withCauses("both", {Error("a"), leaf}).code(), ErrorCode::Dictionary);
  // orCode classifies only what has no class yet; withCode keeps identity and text.
  EXPECT_EQ(wrapped.orCode(ErrorCode::CorruptBlob).code(), ErrorCode::Dictionary);
  // orCode gives back a recoded error and leaves the shared sentinel alone: ErrEOF() still has
  // code None below, yet the recoded one still matches it.
  const Error eof = common::ErrEOF().orCode(ErrorCode::CorruptBlob);
  EXPECT_EQ(eof.code(), ErrorCode::CorruptBlob);
  EXPECT_TRUE(eof.is(common::ErrEOF()));
  EXPECT_EQ(eof.text(), "EOF");
  EXPECT_EQ(common::ErrEOF().code(), ErrorCode::None);
  // A code cannot turn an empty Error into a failure; it stays without one.
  EXPECT_EQ(Error{}.withCode(ErrorCode::Internal).code(), ErrorCode::None);
  EXPECT_EQ(common::errorf(ErrorCode::Io, "read {}: {}", "p", "x").text(), "read p: x");
}
