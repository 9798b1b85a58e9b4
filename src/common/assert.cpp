// SPDX-License-Identifier: Apache-2.0
// The failure report of BLOB_ASSERT (see assert.hpp).
#include "common/assert.hpp"

#include <cstdio>
#include <cstdlib>

namespace common {

void assertFailed(const char* cond, const char* file, int line) noexcept {
  std::fprintf(stderr, "%s:%d: BLOB_ASSERT(%s) failed\n", file, line, cond);
  std::abort();
}

}  // namespace common
