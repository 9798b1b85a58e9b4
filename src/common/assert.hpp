// SPDX-License-Identifier: Apache-2.0
// BLOB_ASSERT(cond): a check of a hot loop's precondition, for programming
// errors only (never for input, which gets an error value). On in builds
// without NDEBUG (Debug, and the sanitizer build of CI, which is Debug); off
// in Release and RelWithDebInfo, where it compiles to nothing and does not
// evaluate cond. A failed check names the condition and its place on stderr
// and aborts.
#pragma once

#ifndef NDEBUG
#define BLOB_ASSERT(cond) ((cond) ? static_cast<void>(0) : ::common::assertFailed(#cond, __FILE__, __LINE__))
#else
#define BLOB_ASSERT(cond) static_cast<void>(0)
#endif

namespace common {

[[noreturn]] void assertFailed(const char* cond, const char* file, int line) noexcept;

}  // namespace common
