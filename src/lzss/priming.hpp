// SPDX-License-Identifier: Apache-2.0
// Dictionary priming: the form of a dictionary that the compressor and the
// decoder both work against. The two reserved symbol values (0xFE short
// reference, 0xFF dynamic reference; see stream.hpp) can never be literals,
// so a dynamic reference is the only way to emit them: the primed dictionary
// holds both, appending 0xFE 0xFF when either is missing. Dictionary
// checksums are taken over this form.
#pragma once

#include "common/io.hpp"

namespace lzss {

// The dictionary unchanged when it holds both 0xFE and 0xFF, else a copy with
// 0xFE 0xFF appended.
common::Bytes AugmentDict(common::ByteView dict);

// True when dict holds both reserved bytes, so that it is its own augmented form.
[[nodiscard]] bool HoldsReservedBytes(common::ByteView dict) noexcept;

}  // namespace lzss
