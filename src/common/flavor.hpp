// SPDX-License-Identifier: Apache-2.0
// Which library a shared piece of code runs in.
//
// The compressor (squeezer) and the decompressor (expander) carry the same
// header, payload, LZSS, packing and checksum code, but differ in a few
// documented points: the dictionary store's not-found text, which prefix
// bytes the payload scanner takes as transaction types, and the length a
// failed scan reports. Those points take a Flavor instead of being copied.
#pragma once

namespace common {

enum class Flavor { Squeezer, Expander };

}  // namespace common
