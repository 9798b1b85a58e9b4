// A small option parser for blobtool subcommands: "--name VALUE" options,
// "--flag" switches and positional arguments, in any order.
#pragma once

#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "command.hpp"

namespace blobtool {

class Options {
 public:
  // valued: options that take a value ("--dict", "-o"); flags: switches.
  Options(std::set<std::string> valued, std::set<std::string> flags)
      : valued_(std::move(valued)), flags_(std::move(flags)) {}

  // Parses args; returns an error text, empty on success. A valued option
  // given twice keeps every value (see all()).
  std::string parse(const Args& args) {
    for (size_t k = 0; k < args.size(); ++k) {
      const std::string& a = args[k];
      if (valued_.count(a)) {
        if (k + 1 >= args.size()) return a + " needs a value";
        values_[a].push_back(args[++k]);
      } else if (flags_.count(a)) {
        set_.insert(a);
      } else if (a.size() > 1 && a[0] == '-') {
        return "unknown option " + a;
      } else {
        positional_.push_back(a);
      }
    }
    return {};
  }

  bool has(const std::string& name) const { return set_.count(name) || values_.count(name); }
  std::string get(const std::string& name, const std::string& fallback = {}) const {
    auto it = values_.find(name);
    return it == values_.end() ? fallback : it->second.back();
  }
  std::vector<std::string> all(const std::string& name) const {
    auto it = values_.find(name);
    return it == values_.end() ? std::vector<std::string>{} : it->second;
  }
  // A whole number >= min; nullopt (with err set) when malformed.
  std::optional<int64_t> number(const std::string& name, int64_t fallback, int64_t min, std::string& err) const {
    if (!values_.count(name)) return fallback;
    const std::string v = get(name);
    int64_t out = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    if (ec != std::errc() || end != v.data() + v.size() || out < min) {
      err = name + " needs a whole number of at least " + std::to_string(min) + ", not '" + v + "'";
      return std::nullopt;
    }
    return out;
  }
  const std::vector<std::string>& positional() const { return positional_; }

 private:
  std::set<std::string> valued_, flags_, set_;
  std::map<std::string, std::vector<std::string>> values_;
  std::vector<std::string> positional_;
};

}  // namespace blobtool
