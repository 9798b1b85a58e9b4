// SPDX-License-Identifier: Apache-2.0
// Owning handles for the two context types, and the test dictionary's path,
// shared by the context-interface tests of a program that links both
// libraries (BLOBCODEC_NO_LEGACY_API).
#pragma once

#define BLOBCODEC_NO_LEGACY_API
#include "expander.h"
#include "squeezer.h"

#include <memory>
#include <string>

namespace capi_test {

inline const std::string kDict = BLOB_DICT;

struct SqueezerFree {
  void operator()(squeezer_ctx* c) const noexcept { squeezer_free(c); }
};
struct ExpanderFree {
  void operator()(expander_ctx* c) const noexcept { expander_free(c); }
};
using Squeezer = std::unique_ptr<squeezer_ctx, SqueezerFree>;
using Expander = std::unique_ptr<expander_ctx, ExpanderFree>;

}  // namespace capi_test
