// SPDX-License-Identifier: Apache-2.0
// A small option parser for blobtool subcommands, with the habits of zstd and
// git: "--name VALUE" and "--name=VALUE" options, "--flag" switches, short
// forms ("-o FILE", "-oFILE", "-q", "-qf", "-fo FILE"), "-" as a positional
// argument or value (stdin or stdout), and "--" after which everything is
// positional. A valued option followed by another option has no value. Options and
// positional arguments mix in any order.
//
// Every parser knows --quiet/-q and --verbose/-v, which set the process-wide
// verbosity (see command.hpp), so that every command takes them. The short
// forms -q, -v, -f, -V and -h stand for --quiet, --verbose, --force, --version
// and --help wherever the long form is one of the parser's switches.
#pragma once

#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "command.hpp"

namespace blobtool {

class Options {
 public:
  // valued: options that take a value ("--dict", "-o"); flags: switches.
  Options(std::set<std::string> valued, std::set<std::string> flags)
      : valued_(std::move(valued)), flags_(std::move(flags)) {
    flags_.insert("--quiet");
    flags_.insert("--verbose");
  }

  // Parses args; returns an error text, empty on success. A valued option
  // given twice keeps every value (see all()). On success the verbosity
  // switches take effect.
  [[nodiscard]] std::string parse(const Args& args) {
    bool onlyPositional = false;
    for (size_t k = 0; k < args.size(); ++k) {
      const std::string& a = args[k];
      if (onlyPositional || a == "-" || a.empty() || a[0] != '-') {
        positional_.push_back(a);
      } else if (a == "--") {
        onlyPositional = true;
      } else if (a.starts_with("--")) {
        const size_t eq = a.find('=');
        const std::string name = a.substr(0, eq);
        if (valued_.count(name)) {
          if (eq != std::string::npos) {
            values_[name].push_back(a.substr(eq + 1));
          } else {
            if (!takeValue(args, k, name)) return name + " needs a value";
          }
        } else if (flags_.count(name)) {
          if (eq != std::string::npos) return name + " takes no value";
          set_.insert(name);
        } else {
          return "unknown option " + name;
        }
      } else if (std::string e = parseShort(args, k); !e.empty()) {
        return e;
      }
    }
    if (set_.count("--quiet") && set_.count("--verbose")) return "--quiet and --verbose exclude each other";
    if (set_.count("--quiet")) setVerbosity(Verbosity::Quiet);
    if (set_.count("--verbose")) setVerbosity(Verbosity::Verbose);
    return {};
  }

  [[nodiscard]] bool has(const std::string& name) const { return set_.count(name) || values_.count(name); }
  [[nodiscard]] std::string get(const std::string& name, const std::string& fallback = {}) const {
    auto it = values_.find(name);
    return it == values_.end() ? fallback : it->second.back();
  }
  [[nodiscard]] std::vector<std::string> all(const std::string& name) const {
    auto it = values_.find(name);
    return it == values_.end() ? std::vector<std::string>{} : it->second;
  }
  // A whole number >= min; nullopt (with err set) when malformed.
  [[nodiscard]] std::optional<int64_t> number(const std::string& name, int64_t fallback, int64_t min,
                                              std::string& err) const {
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
  [[nodiscard]] const std::vector<std::string>& positional() const { return positional_; }

 private:
  // The long switch a one-letter short form stands for.
  [[nodiscard]] std::string longForm(char c) const {
    static const std::map<char, std::string> kShort = {
        {'q', "--quiet"}, {'v', "--verbose"}, {'f', "--force"}, {'V', "--version"}, {'h', "--help"}};
    auto it = kShort.find(c);
    return it != kShort.end() && flags_.count(it->second) ? it->second : std::string{};
  }

  // The argument after args[k] as the value of name, unless there is none or
  // it is an option itself ("--dict --limit 5" leaves --dict without a
  // value); "-" (stdin or stdout) is a value.
  [[nodiscard]] bool takeValue(const Args& args, size_t& k, const std::string& name) {
    if (k + 1 >= args.size()) return false;
    const std::string& v = args[k + 1];
    if (v.size() > 1 && v[0] == '-') return false;
    values_[name].push_back(v);
    ++k;
    return true;
  }

  // "-o FILE", "-oFILE" for a valued short option; "-q", "-qf" for switches,
  // which may end in a valued short option ("-fo out", "-foout").
  [[nodiscard]] std::string parseShort(const Args& args, size_t& k) {
    const std::string& a = args[k];
    if (flags_.count(a)) {
      set_.insert(a);
      return {};
    }
    for (size_t i = 1; i < a.size(); ++i) {
      const std::string shortName{'-', a[i]};
      if (valued_.count(shortName)) {
        if (i + 1 < a.size()) {
          values_[shortName].push_back(a.substr(a[i + 1] == '=' ? i + 2 : i + 1));
        } else if (!takeValue(args, k, shortName)) {
          return shortName + " needs a value";
        }
        return {};
      }
      const std::string name = longForm(a[i]);
      if (name.empty()) return i == 1 ? "unknown option " + a : fmt::format("unknown option {} in {}", shortName, a);
      set_.insert(name);
    }
    return {};
  }

  std::set<std::string> valued_, flags_, set_;
  std::map<std::string, std::vector<std::string>> values_;
  std::vector<std::string> positional_;
};

}  // namespace blobtool
