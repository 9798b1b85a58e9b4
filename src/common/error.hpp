// SPDX-License-Identifier: Apache-2.0
// Error values.
//
// Every failure caused by input is returned as an Error, never thrown or
// aborted on. An Error is either empty (no error) or holds:
//   - a text, the message the user sees;
//   - zero or more causes: one for an error that wraps another ("context: %w"),
//     several for a join of independent failures.
// A wrapping error's text already contains the text of its cause; a join's
// text is the texts of its members separated by '\n'. Causes stay reachable so
// that callers can test for a sentinel (`is`) anywhere in the chain.
//
// Errors are immutable and cheap to copy (a shared pointer to the node).
//
// An Error also carries an ErrorCode, the class of the failure that the C
// interfaces hand to hosts beside the text. The code is given where the
// failure is understood: at the leaf (a dictionary over the size limit), or
// where a component's failure gets its meaning (any failure to decode the
// host's block is an invalid block). A wrap keeps the code of its cause, a
// join takes the first coded member's; codes never change a text.
//
// Error and Result are [[nodiscard]]: a dropped failure is a compile error
// under -Werror; where dropping one is meant, the call is cast to void. A
// Result holds exactly one of a value and a non-empty error: building one from
// an empty error, or reading the value of a failed one, is a programming error
// that debug builds stop at.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace common {

// The classes of failure; the values are those of blobcodec_error_code
// (include/blobcodec_errors.h), which the C interfaces check at compile time.
enum class ErrorCode : uint8_t {
  None = 0,                // no class given (yet)
  InvalidArgument = 1,     // a caller's mistake: NULL pointer, value out of range
  Dictionary = 2,          // the dictionary is missing or invalid
  DictionaryNotFound = 3,  // the blob names a dictionary that is not loaded
  InvalidBlock = 4,        // a block or transaction that cannot be carried
  BlockTooLarge = 5,       // a block larger than any blob can hold
  CorruptBlob = 6,         // a blob that does not decode
  UnsupportedVersion = 7,  // a blob or stream version this reader does not know
  Io = 8,                  // reading a file failed
  OutOfMemory = 9,
  Internal = 10,  // a failure of the library itself (a blob that does not read back)
};

class [[nodiscard]] Error {
 public:
  Error() noexcept = default;  // no error

  // A leaf error with the given text (and code).
  explicit Error(std::string text);
  Error(ErrorCode code, std::string text);

  // An error with a text of its own and the causes it wraps (in order).
  static Error withCauses(std::string text, std::vector<Error> causes);

  // prefix + cause.text(), wrapping cause: wrap("failed to read header: ", e).
  static Error wrap(std::string_view prefix, const Error& cause);

  // The join of the non-empty errors given, in order; empty when all are.
  static Error join(const std::vector<Error>& errors);
  static Error join(const Error& a, const Error& b);

  [[nodiscard]] bool has() const noexcept { return node_ != nullptr; }
  explicit operator bool() const noexcept { return has(); }

  // The text; empty for no error.
  [[nodiscard]] const std::string& text() const noexcept;
  // Wrapped causes (one for a wrap, the members for a join).
  [[nodiscard]] const std::vector<Error>& causes() const noexcept;
  // The first cause, or an empty error.
  Error cause() const;
  [[nodiscard]] bool isJoin() const noexcept;

  // True when this error or any error in its cause tree is `target` (same node).
  [[nodiscard]] bool is(const Error& target) const noexcept;
  [[nodiscard]] bool sameAs(const Error& other) const noexcept { return node_ == other.node_; }

  // The class of the failure; None for no error or an unclassified one.
  [[nodiscard]] ErrorCode code() const noexcept { return code_; }
  // The same error (same text, causes and identity for `is`) with code c.
  [[nodiscard]] Error withCode(ErrorCode c) const {
    Error e = *this;
    if (e.node_) e.code_ = c;
    return e;
  }
  // withCode(c) unless the error already has a class.
  [[nodiscard]] Error orCode(ErrorCode c) const { return code_ == ErrorCode::None ? withCode(c) : *this; }

 private:
  struct Node {
    std::string text;
    std::vector<Error> causes;
    bool join = false;
  };
  std::shared_ptr<const Node> node_;
  ErrorCode code_ = ErrorCode::None;
};

// Formatted leaf error: errorf("unsupported blob version {}", v), or with a
// code: errorf(ErrorCode::UnsupportedVersion, "unsupported blob version {}", v).
template <typename... Args>
Error errorf(fmt::format_string<Args...> f, Args&&... args) {
  return Error(fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
Error errorf(ErrorCode code, fmt::format_string<Args...> f, Args&&... args) {
  return Error(code, fmt::format(f, std::forward<Args>(args)...));
}

// Sentinels of the byte and bit readers: nothing left / a read cut short.
const Error& ErrEOF();
const Error& ErrUnexpectedEOF();

// A value or an error.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}     // NOLINT(google-explicit-constructor)
  Result(Error error) : error_(std::move(error)) {  // NOLINT(google-explicit-constructor)
    assert(error_.has() && "a Result needs a value or a non-empty error");
  }

  [[nodiscard]] bool ok() const noexcept { return !error_.has(); }
  explicit operator bool() const noexcept { return ok(); }

  [[nodiscard]] const Error& error() const noexcept { return error_; }
  [[nodiscard]] T& value() & { return checked(); }
  [[nodiscard]] const T& value() const& { return checked(); }
  [[nodiscard]] T&& value() && { return std::move(checked()); }
  T& operator*() & { return checked(); }
  const T& operator*() const& { return checked(); }
  T* operator->() { return &checked(); }
  const T* operator->() const { return &checked(); }

 private:
  T& checked() noexcept {
    assert(value_.has_value() && "value() of a failed Result");
    return *value_;
  }
  [[nodiscard]] const T& checked() const noexcept {
    assert(value_.has_value() && "value() of a failed Result");
    return *value_;
  }

  std::optional<T> value_;
  Error error_;
};

}  // namespace common

template <>
struct fmt::formatter<common::Error> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const common::Error& e, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(e.text(), ctx);
  }
};
