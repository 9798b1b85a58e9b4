// SPDX-License-Identifier: Apache-2.0
// Error texts and codes handed across a C interface.
#pragma once

#include "common/error.hpp"

namespace common {

// A new NUL-terminated copy of the error's text made with malloc (the caller
// releases it with free), or NULL for no error or when memory runs out.
char* mallocText(const Error& e) noexcept;

// The error's code as a C interface hands it out (a blobcodec_error_code):
// 0 for no error, Internal for an error that carries no class.
[[nodiscard]] inline int CErrorCode(const Error& e) noexcept {
  if (!e) return 0;
  return static_cast<int>(e.code() == ErrorCode::None ? ErrorCode::Internal : e.code());
}

}  // namespace common
