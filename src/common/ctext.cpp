// SPDX-License-Identifier: Apache-2.0
#include "common/ctext.hpp"

#include <cstdlib>
#include <cstring>

namespace common {

char* mallocText(const Error& e) noexcept {
  if (!e) return nullptr;
  const std::string& text = e.text();
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  // The extra byte carries the terminating NUL along: "EOF" copies 4 bytes. A failed malloc falls
  // through and returns null.
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace common
