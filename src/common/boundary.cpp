// SPDX-License-Identifier: Apache-2.0
#include "common/boundary.hpp"

#include <exception>
#include <new>
#include <stdexcept>

namespace common {

// library_ must be declared before outOfMemory_, whose text is built from it.
Boundary::Boundary(std::string library)
    : library_(std::move(library)), outOfMemory_(ErrorCode::OutOfMemory, library_ + ": out of memory") {}

Error Boundary::Current() const noexcept {
  try {
    // Rethrows the exception being handled to sort it by type; with none active this ends in
    // std::terminate.
    throw;
  } catch (const std::bad_alloc&) {
    return outOfMemory_;
  } catch (const std::length_error&) {
    return outOfMemory_;
  } catch (const std::exception& e) {
    // Building the text allocates and may throw, which would terminate a noexcept function, so the
    // ready-made error stands in.
    try {
      return Error(ErrorCode::Internal, library_ + ": internal error: " + e.what());
    } catch (...) {
      return outOfMemory_;
    }
  } catch (...) {
    try {
      return Error(ErrorCode::Internal, library_ + ": internal error: unknown exception");
    } catch (...) {
      return outOfMemory_;
    }
  }
}

}  // namespace common
