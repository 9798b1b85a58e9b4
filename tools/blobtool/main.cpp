// SPDX-License-Identifier: Apache-2.0
// blobtool: fill, read and inspect blobs and their building blocks from the
// command line. `blobtool help` lists the subcommands; `blobtool CMD --help`
// explains one, with an example; `blobtool --version` prints the version.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include <fmt/format.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "blobcodec_version.h"
#include "command.hpp"
#include "progress.hpp"

namespace blobtool {

namespace {
std::map<std::string, Command>& registry() {
  static std::map<std::string, Command> r;
  return r;
}

// Log lines go to stderr, after the progress line (if any) is cleared.
class StderrSink final : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    Progress::clearActive();
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  void flush_() override { std::fflush(stderr); }
};

void printCommands(std::FILE* to) {
  fmt::print(to, "usage: blobtool COMMAND [ARGS...]\n       blobtool --version\n\ncommands:\n");
  for (const auto& [name, c] : registry()) fmt::print(to, "  {:<12} {}\n", name, c.summary);
  fmt::print(to,
             "\nRun 'blobtool COMMAND --help' for the options and an example.\n"
             "Every command takes -q/--quiet (errors only) and -v/--verbose (more detail).\n"
             "Exit codes: 0 ok, 1 data error, 2 usage error, 130 interrupted.\n");
}
}  // namespace

void registerCommand(Command c) { registry()[c.name] = std::move(c); }

bool wantsHelp(const Args& args) {
  const auto end = std::find(args.begin(), args.end(), "--");
  return std::any_of(args.begin(), end, [](const std::string& a) { return a == "--help" || a == "-h"; });
}

}  // namespace blobtool

int main(int argc, char** argv) {
  using namespace blobtool;
  // A write beyond a file size limit fails with an error instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  // Log messages (the blob maker's warning) go to stderr: stdout carries data and JSON.
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("", std::make_shared<StderrSink>()));
  if (argc < 2) {
    printCommands(stderr);
    return kExitUsage;
  }
  const std::string name = argv[1];
  if (name == "help" || name == "--help" || name == "-h") {
    printCommands(stdout);
    return kExitOk;
  }
  if (name == "--version" || name == "-V") {
    fmt::print("blobtool {}\n", BLOBCODEC_VERSION_STRING);
    return kExitOk;
  }
  auto it = registry().find(name);
  if (it == registry().end()) {
    fmt::print(stderr, "blobtool: unknown command '{}'\n", name);
    printCommands(stderr);
    return kExitUsage;
  }
  Args args(argv + 2, argv + argc);
  if (wantsHelp(args)) {
    fmt::print("{}", it->second.help);
    return kExitOk;
  }
  const int rc = it->second.run(args);
  // Output to stdout that could not be written (a full disk, a closed pipe) is a failure.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    fmt::print(stderr, "blobtool {}: write stdout: {}\n", name, std::strerror(errno));
    return rc == kExitOk ? kExitData : rc;
  }
  return rc;
}
