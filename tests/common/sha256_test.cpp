// SPDX-License-Identifier: Apache-2.0
// SHA-256 against the FIPS 180-4 examples, in one call and in pieces.
#include "common/sha256.hpp"

#include <gtest/gtest.h>

#include <string_view>

#include "common/hex.hpp"

namespace {

// Views the characters without copying them, so the string must outlive the result; the callers
// here pass literals or parts of one.
common::ByteView bytesOf(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(common::toHex(common::Sha256::digest({})),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(common::toHex(common::Sha256::digest(bytesOf("abc"))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  const std::string_view msg = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  common::Sha256 h;
  // The first piece ends inside a 64-byte block, so its 7 bytes must be kept for the next update.
  // The 56-byte message also leaves no room for the padding and length, which need a second block.
  h.update(bytesOf(msg.substr(0, 7)));
  h.update(bytesOf(msg.substr(7)));
  EXPECT_EQ(common::toHex(h.finish()), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

}  // namespace
