// SPDX-License-Identifier: Apache-2.0
// What blobtool says on stderr: the process-wide verbosity and the error and
// warning lines every command prints the same way.
#include <cstdio>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "command.hpp"

namespace blobtool {

namespace {
Verbosity gVerbosity = Verbosity::Normal;
}  // namespace

void setVerbosity(Verbosity v) {
  gVerbosity = v;
  // The blob maker's warning goes through spdlog; quiet keeps errors only.
  spdlog::set_level(v == Verbosity::Quiet ? spdlog::level::err : spdlog::level::info);
}

Verbosity verbosity() noexcept { return gVerbosity; }

int usageError(std::string_view cmd, std::string_view msg) {
  fmt::print(stderr, "blobtool {}: {}\n(run 'blobtool {} --help')\n", cmd, msg, cmd);
  return kExitUsage;
}

int dataError(std::string_view cmd, std::string_view msg) {
  fmt::print(stderr, "blobtool {}: {}\n", cmd, msg);
  return kExitData;
}

std::string counted(uint64_t n, std::string_view noun) { return fmt::format("{} {}{}", n, noun, n == 1 ? "" : "s"); }

void warning(std::string_view cmd, std::string_view msg) {
  if (!quiet()) fmt::print(stderr, "blobtool {}: warning: {}\n", cmd, msg);
}

}  // namespace blobtool
