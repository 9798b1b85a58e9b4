// SPDX-License-Identifier: Apache-2.0
// A bounded log of accumulated errors.
//
// Some calls report failures by adding them to what is already recorded: the
// recorded text is then every failure since the log was last cleared or
// replaced, oldest first, one per line (the same text as joining them). The
// log keeps each failure once, as its own Error value, so memory grows with
// the number of failures and not with the square of the text.
//
// A host that keeps failing without ever clearing the log would still grow
// it without bound, so the log keeps only the newest `capacity` failures.
// Once older ones have been dropped, the text starts with one extra line
// saying how many: "(<N> earlier errors dropped)".
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "common/error.hpp"

namespace common {

class ErrorLog {
 public:
  // Failures kept by default.
  static constexpr size_t kDefaultCapacity = 1000;

  explicit ErrorLog(size_t capacity = kDefaultCapacity) noexcept : capacity_(capacity > 0 ? capacity : 1) {}

  // The log holds exactly e (nothing for an empty error).
  void replace(const Error& e);
  // Adds e as the newest failure (an empty error adds nothing).
  void append(const Error& e);
  void clear() noexcept;

  [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
  // Failures held now, and those dropped since the last replace or clear.
  [[nodiscard]] size_t size() const noexcept { return entries_.size(); }
  [[nodiscard]] size_t dropped() const noexcept { return dropped_; }
  // Bytes of text held (what text() would return, without the dropped line).
  [[nodiscard]] size_t textBytes() const noexcept { return textBytes_; }

  // The recorded text: the failures joined by '\n', behind the dropped line
  // when there is one; empty when the log is empty.
  [[nodiscard]] std::string text() const;
  // The recorded failures as one error value: the only one as it is, or a
  // join of all of them (with the dropped line as a leaf error first).
  [[nodiscard]] Error error() const;

 private:
  size_t capacity_;
  std::deque<Error> entries_;
  size_t dropped_ = 0;
  size_t textBytes_ = 0;
};

}  // namespace common
