// SPDX-License-Identifier: Apache-2.0
#include "json.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace blobtool {

// Builds, prints and parses JSON values held in one variant. Values grow through push and set,
// which throw std::bad_variant_access on a value of another kind; the parser builds its containers
// with the same two calls. Printing recurses through write, which appends to a single string.
// Parsing is recursive descent over one shared cursor, pos_: each step starts at its token and
// leaves the cursor just past it, and the first error is handed up unchanged through every level.
Json& Json::push(Json v) {
  std::get<Array>(v_).push_back(std::move(v));
  return *this;
}

Json& Json::set(std::string_view key, Json v) {
  auto& o = std::get<Object>(v_);
  // A linear search keeps insertion order without an index. A replaced key stays in its old place,
  // so when parsed text repeats a member name the last value wins at the first one's position.
  for (auto& [k, val] : o) {
    if (k == key) {
      val = std::move(v);
      return *this;
    }
  }
  o.emplace_back(std::string(key), std::move(v));
  return *this;
}

// The pointer refers into this object's storage, so a later set that adds a key may leave it
// dangling.
const Json* Json::find(std::string_view key) const {
  if (!isObject()) return nullptr;
  for (const auto& [k, val] : std::get<Object>(v_)) {
    if (k == key) return &val;
  }
  return nullptr;
}

Json decimalJson(const std::string& decimal) {
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(decimal.data(), decimal.data() + decimal.size(), v);
  // The whole text must be consumed: 18446744073709551615 overflows int64 and "12a" stops early,
  // so both stay strings.
  if (ec == std::errc() && end == decimal.data() + decimal.size()) return Json(v);
  return Json(decimal);
}

std::string jsonQuote(std::string_view s) {
  std::string out = "\"";
  for (const char ch : s) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass the control
    // character test below.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{:04x}", c);
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

void Json::write(std::string& out, int indent, int level) const {
  // With indent 0 this adds nothing, which puts the whole document on one line.
  const auto newline = [&](int lvl) {
    if (indent > 0) out += '\n' + std::string(static_cast<size_t>(indent * lvl), ' ');
  };
  if (isNull()) {
    out += "null";
  } else if (const bool* b = std::get_if<bool>(&v_)) {
    out += *b ? "true" : "false";
  } else if (const int64_t* i = std::get_if<int64_t>(&v_)) {
    out += std::to_string(*i);
  } else if (const double* d = std::get_if<double>(&v_)) {
    // JSON has no NaN or infinity; a ratio over nothing is null.
    out += std::isfinite(*d) ? fmt::format("{}", *d) : "null";
  } else if (const auto* s = std::get_if<std::string>(&v_)) {
    out += jsonQuote(*s);
  } else if (const auto* a = std::get_if<Array>(&v_)) {
    if (a->empty()) {
      out += "[]";
      return;
    }
    out += '[';
    for (size_t k = 0; k < a->size(); ++k) {
      if (k) out += ',';
      newline(level + 1);
      (*a)[k].write(out, indent, level + 1);
    }
    // The closing bracket goes back to the container's own level, one less than its elements.
    newline(level);
    out += ']';
  } else {
    const auto& o = std::get<Object>(v_);
    if (o.empty()) {
      out += "{}";
      return;
    }
    out += '{';
    for (size_t k = 0; k < o.size(); ++k) {
      if (k) out += ',';
      newline(level + 1);
      out += jsonQuote(o[k].first);
      out += indent > 0 ? ": " : ":";
      o[k].second.write(out, indent, level + 1);
    }
    newline(level);
    out += '}';
  }
}

std::string Json::dump(int indent) const {
  std::string out;
  write(out, indent, 0);
  return out;
}

namespace {

class Parser {
 public:
  explicit Parser(std::string_view t) : t_(t) {}

  common::Result<Json> document() {
    Json v;
    if (auto e = value(v, 0)) return e;
    skipSpace();
    // value stops after one complete value, so "1 2" is only caught here.
    if (pos_ != t_.size()) return fail("unexpected text after the document");
    return v;
  }

 private:
  common::Error fail(std::string_view what) const {
    return common::errorf("invalid JSON at offset {}: {}", pos_, what);
  }
  void skipSpace() {
    while (pos_ < t_.size() && (t_[pos_] == ' ' || t_[pos_] == '\t' || t_[pos_] == '\n' || t_[pos_] == '\r')) ++pos_;
  }
  bool literal(std::string_view word) {
    // Nothing is consumed on a mismatch, so the caller can try another word at the same place.
    if (t_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  common::Error value(Json& out, int depth) {
    // Checked before descending, so deeply nested input cannot grow the call stack without bound.
    // The outermost value has depth 0.
    if (depth > Json::kMaxDepth) return fail("nested too deeply");
    skipSpace();
    if (pos_ >= t_.size()) return fail("unexpected end");
    const char c = t_[pos_];
    if (c == '{') return object(out, depth);
    if (c == '[') return array(out, depth);
    if (c == '"') {
      std::string s;
      if (auto e = string(s)) return e;
      out = Json(std::move(s));
      return {};
    }
    // The comma expression stores the value, then returns an empty Error, which means success.
    if (literal("true")) return out = Json(true), common::Error{};
    if (literal("false")) return out = Json(false), common::Error{};
    if (literal("null")) return out = Json(), common::Error{};
    // Any other character lands here too, and number reports it as "expected a value".
    return number(out);
  }

  common::Error object(Json& out, int depth) {
    ++pos_;
    out = Json::object();
    skipSpace();
    // The empty object is handled apart, so the loop can demand a name after every comma and
    // {"a":1,} is refused.
    if (pos_ < t_.size() && t_[pos_] == '}') return ++pos_, common::Error{};
    for (;;) {
      skipSpace();
      if (pos_ >= t_.size() || t_[pos_] != '"') return fail("expected a member name");
      std::string key;
      if (auto e = string(key)) return e;
      skipSpace();
      if (pos_ >= t_.size() || t_[pos_] != ':') return fail("expected ':'");
      ++pos_;
      Json v;
      if (auto e = value(v, depth + 1)) return e;
      out.set(key, std::move(v));
      skipSpace();
      if (pos_ < t_.size() && t_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < t_.size() && t_[pos_] == '}') return ++pos_, common::Error{};
      return fail("expected ',' or '}'");
    }
  }

  common::Error array(Json& out, int depth) {
    ++pos_;
    out = Json::array();
    skipSpace();
    if (pos_ < t_.size() && t_[pos_] == ']') return ++pos_, common::Error{};
    for (;;) {
      Json v;
      // After a comma a closing bracket is no value, so [1,] fails in this call.
      if (auto e = value(v, depth + 1)) return e;
      out.push(std::move(v));
      skipSpace();
      if (pos_ < t_.size() && t_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < t_.size() && t_[pos_] == ']') return ++pos_, common::Error{};
      return fail("expected ',' or ']'");
    }
  }

  // Writes one code point as one to four UTF-8 bytes: a lead byte that tells the length, then six
  // bits in each following byte. U+20AC becomes E2 82 AC.
  static void appendUtf8(std::string& s, uint32_t cp) {
    if (cp < 0x80) {
      s += static_cast<char>(cp);
    } else if (cp < 0x800) {
      s += static_cast<char>(0xC0 | (cp >> 6));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      s += static_cast<char>(0xE0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (cp >> 18));
      s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool hex4(uint32_t& out) {
    if (pos_ + 4 > t_.size()) return false;
    uint32_t v = 0;
    const auto [end, ec] = std::from_chars(t_.data() + pos_, t_.data() + pos_ + 4, v, 16);
    // All four characters must be hex digits; "12g4" stops after two and is refused with the
    // cursor unmoved.
    if (ec != std::errc() || end != t_.data() + pos_ + 4) return false;
    pos_ += 4;
    out = v;
    return true;
  }

  common::Error string(std::string& s) {
    ++pos_;
    while (pos_ < t_.size()) {
      const char c = t_[pos_++];
      if (c == '"') return {};
      if (static_cast<unsigned char>(c) < 0x20) return fail("control character in a string");
      if (c != '\\') {
        s += c;
        continue;
      }
      // A backslash as the last character leaves the loop and is reported as an unterminated
      // string.
      if (pos_ >= t_.size()) break;
      const char e = t_[pos_++];
      switch (e) {
        case '"': s += '"'; break;
        case '\\': s += '\\'; break;
        case '/': s += '/'; break;
        case 'b': s += '\b'; break;
        case 'f': s += '\f'; break;
        case 'n': s += '\n'; break;
        case 'r': s += '\r'; break;
        case 't': s += '\t'; break;
        case 'u': {
          uint32_t cp = 0;
          if (!hex4(cp)) return fail("bad \\u escape");
          if (cp >= 0xD800 && cp < 0xDC00) {
            uint32_t lo = 0;
            // A high surrogate counts only with a low one escaped right after it. D83D and DE00
            // combine to 0x10000 + 0xF400 + 0x200 = U+1F600.
            if (!literal("\\u") || !hex4(lo) || lo < 0xDC00 || lo >= 0xE000) return fail("unpaired surrogate");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          } else if (cp >= 0xDC00 && cp < 0xE000) {
            return fail("unpaired surrogate");
          }
          appendUtf8(s, cp);
          break;
        }
        default: return fail("bad escape");
      }
    }
    return fail("unterminated string");
  }

  common::Error number(Json& out) {
    const size_t start = pos_;
    if (pos_ < t_.size() && t_[pos_] == '-') ++pos_;
    bool real = false;
    while (pos_ < t_.size()) {
      const char c = t_[pos_];
      if (c >= '0' && c <= '9') {
        ++pos_;
      } else if (c == '.' || c == 'e' || c == 'E' || c == '+' || (c == '-' && pos_ > start)) {
        real = true;
        ++pos_;
      } else {
        break;
      }
    }
    const std::string_view s = t_.substr(start, pos_ - start);
    if (s.empty() || s == "-") return fail("expected a value");
    const char* b = s.data();
    const char* e = s.data() + s.size();
    // A whole number beyond int64 falls through and becomes a double, which may lose digits:
    // 9223372036854775808 is the first positive one.
    if (!real) {
      int64_t i = 0;
      const auto [end, ec] = std::from_chars(b, e, i);
      if (ec == std::errc() && end == e) return out = Json(i), common::Error{};
    }
    double d = 0;
    const auto [end, ec] = std::from_chars(b, e, d);
    if (ec != std::errc() || end != e) return fail("malformed number");
    out = Json(d);
    return {};
  }

  // Borrowed text, which must outlive the parser; parsed strings are copied out of it.
  std::string_view t_;
  // Never passes t_.size(), which the substr call in literal relies on, as it throws beyond the
  // end.
  size_t pos_ = 0;
};

}  // namespace

common::Result<Json> Json::parse(std::string_view text) { return Parser(text).document(); }

}  // namespace blobtool
