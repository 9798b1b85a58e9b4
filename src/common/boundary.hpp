// SPDX-License-Identifier: Apache-2.0
// The C boundary: no exception leaves an exported function.
//
// Failures caused by input are error values all the way up. What the code
// cannot turn into a value is an exception thrown deep inside: an allocation
// that fails (std::bad_alloc, or std::length_error for a size past what can
// be allocated) or an unexpected one. Guarded() runs an exported function's
// body and turns such an exception into the function's failure result, after
// handing the error to `record` (the context's last error, or the err out
// argument):
//
//   "<library>: out of memory"               for bad_alloc and length_error;
//   "<library>: internal error: <what()>"    for any other exception.
//
// The out-of-memory error is made when the library is loaded (Boundary's
// constructor), so recording it needs no allocation; an internal error whose
// text cannot be allocated is recorded as out of memory. If recording itself
// throws, the failure result still comes back, with nothing recorded.
#pragma once

#include <string>
#include <utility>

#include "common/error.hpp"

namespace common {

class Boundary {
 public:
  explicit Boundary(std::string library);

  // The error for the exception being handled; call only inside a catch block.
  [[nodiscard]] Error Current() const noexcept;
  [[nodiscard]] const Error& OutOfMemory() const noexcept { return outOfMemory_; }

  // body() when it returns; otherwise record(the error) and `failed`.
  template <typename R, typename Record, typename Body>
  R Guarded(R failed, Record&& record, Body&& body) const noexcept {
    try {
      return std::forward<Body>(body)();
    } catch (...) {
      const Error e = Current();
      try {
        std::forward<Record>(record)(e);
      } catch (...) {  // NOLINT(bugprone-empty-catch): nothing left to record it in
      }
      return failed;
    }
  }

 private:
  std::string library_;
  Error outOfMemory_;
};

}  // namespace common
