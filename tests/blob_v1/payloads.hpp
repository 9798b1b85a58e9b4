// SPDX-License-Identifier: Apache-2.0
// The compact payload a test block is written to the compressor as.
#pragma once

#include <gtest/gtest.h>

#include "blob/v1/encode.hpp"
#include "common/io.hpp"
#include "ethereum/codec.hpp"

namespace blob::v1::payloads {

// The payload of one RLP block; a block that does not decode or encode
// fails the test and gives an empty payload.
inline common::Bytes payloadOf(common::ByteView rlp) {
  auto block = ethereum::DecodeBlockRlp(rlp);
  if (!block) {
    ADD_FAILURE() << block.error().text();
    return {};
  }
  common::Bytes out;
  EXPECT_FALSE(EncodeBlockForCompression(*block, out));
  return out;
}

}  // namespace blob::v1::payloads
