// SPDX-License-Identifier: Apache-2.0
// Error texts handed across a C interface.
#pragma once

#include "common/error.hpp"

namespace common {

// A new NUL-terminated copy of the error's text made with malloc (the caller
// releases it with free), or NULL for no error or when memory runs out.
char* mallocText(const Error& e) noexcept;

}  // namespace common
