// SPDX-License-Identifier: Apache-2.0
// Lowercase hexadecimal of byte strings (no prefix, no separators), and back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/io.hpp"

namespace common {

std::string toHex(ByteView b);
// Accepts an optional 0x prefix; nullopt on odd length or a non-hex digit.
std::optional<Bytes> fromHex(std::string_view s);

}  // namespace common
