// SPDX-License-Identifier: Apache-2.0
// A small JSON value for blobtool's machine-readable output (--json) and its
// manifest.json: build a value, print it, and parse a document back.
//
// Objects keep their keys in insertion order, so documents print in the order
// they were built. Numbers are whole (int64) or real (double); strings hold
// UTF-8 and print with the escapes RFC 8259 requires (quote, backslash and
// every control character), other bytes as they are. The parser accepts
// standard JSON, nesting at most kMaxDepth deep, and reports the offset of
// the first thing it does not accept.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/error.hpp"

namespace blobtool {

class Json {
 public:
  using Array = std::vector<Json>;
  using Object = std::vector<std::pair<std::string, Json>>;
  static constexpr int kMaxDepth = 64;

  Json() = default;  // null
  Json(bool b) : v_(b) {}
  template <std::integral T>
  requires(!std::same_as<T, bool>) Json(T v) : v_(static_cast<int64_t>(v)) {}
  Json(double v) : v_(v) {}
  Json(const char* s) : v_(std::string(s)) {}
  Json(std::string s) : v_(std::move(s)) {}
  Json(std::string_view s) : v_(std::string(s)) {}
  Json(Array a) : v_(std::move(a)) {}
  Json(Object o) : v_(std::move(o)) {}

  [[nodiscard]] static Json array() { return Json(Array{}); }
  [[nodiscard]] static Json object() { return Json(Object{}); }

  // Appends to an array, or sets a key of an object (replacing an earlier value).
  Json& push(Json v);
  Json& set(std::string_view key, Json v);

  [[nodiscard]] bool isNull() const noexcept { return std::holds_alternative<std::monostate>(v_); }
  [[nodiscard]] bool isInt() const noexcept { return std::holds_alternative<int64_t>(v_); }
  [[nodiscard]] bool isString() const noexcept { return std::holds_alternative<std::string>(v_); }
  [[nodiscard]] bool isArray() const noexcept { return std::holds_alternative<Array>(v_); }
  [[nodiscard]] bool isObject() const noexcept { return std::holds_alternative<Object>(v_); }
  [[nodiscard]] int64_t asInt() const { return std::get<int64_t>(v_); }
  [[nodiscard]] const std::string& asString() const { return std::get<std::string>(v_); }
  [[nodiscard]] const Array& asArray() const { return std::get<Array>(v_); }
  [[nodiscard]] const Object& asObject() const { return std::get<Object>(v_); }
  // The value of key in an object; nullptr when absent or not an object.
  [[nodiscard]] const Json* find(std::string_view key) const;

  // The document; indent > 0 prints one member per line.
  [[nodiscard]] std::string dump(int indent = 2) const;

  [[nodiscard]] static common::Result<Json> parse(std::string_view text);

 private:
  void write(std::string& out, int indent, int level) const;
  std::variant<std::monostate, bool, int64_t, double, std::string, Array, Object> v_;
};

// A decimal number (a block number) as a JSON number when it fits in 64
// bits, as a string otherwise.
[[nodiscard]] Json decimalJson(const std::string& decimal);

// The JSON string literal of s, quotes included.
[[nodiscard]] std::string jsonQuote(std::string_view s);

}  // namespace blobtool
