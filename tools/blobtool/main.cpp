// SPDX-License-Identifier: Apache-2.0
// blobtool: fill, read and inspect blobs and their building blocks from the
// command line. `blobtool help` lists the subcommands; `blobtool CMD --help`
// explains one, with an example; `blobtool --version` prints the version.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>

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

// The COMMANDS section of the man page: every command's --help text,
// verbatim, in roff (a source line that would start a request is escaped).
void printManCommands() {
  for (const auto& [name, c] : registry()) {
    fmt::print(".SS {}\n{}\n.PP\n.nf\n", name, c.summary);
    size_t from = 0;
    while (from < c.help.size()) {
      size_t end = c.help.find('\n', from);
      if (end == std::string::npos) end = c.help.size();
      std::string line;
      for (const char ch : std::string_view(c.help).substr(from, end - from)) {
        if (ch == '\\') {
          line += "\\e";
        } else if (ch == '-') {
          line += "\\-";
        } else {
          line += ch;
        }
      }
      if (!line.empty() && (line[0] == '.' || line[0] == '\'')) line.insert(0, "\\&");
      fmt::print("{}\n", line);
      from = end + 1;
    }
    fmt::print(".fi\n");
  }
}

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

namespace {

using namespace blobtool;

// Exit status of a process that SIGPIPE ended, as a shell reports it (128 + 13).
constexpr int kExitBrokenPipe = 141;

// A write to a closed pipe ends the process at once with no message, as cat
// does: SIGPIPE takes its default action, also when the parent ignored or
// blocked it.
void endQuietlyOnBrokenPipe() {
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
}

// Runs a command; no exception leaves it. A failed write to stdout or stderr
// (fmt's printing throws on one) and out of memory become exit 1 with one
// message; a broken pipe ends quietly.
int runGuarded(const std::string& name, const Command& c, const Args& args) {
  try {
    const int rc = c.run(args);
    // Output to stdout that could not be written (a full disk) is a failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      if (errno == EPIPE) return kExitBrokenPipe;
      std::fprintf(stderr, "blobtool %s: write stdout: %s\n", name.c_str(), std::strerror(errno));
      return rc == kExitOk ? kExitData : rc;
    }
    return rc;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "blobtool %s: out of memory\n", name.c_str());
  } catch (const std::system_error& e) {
    if (e.code().value() == EPIPE) return kExitBrokenPipe;
    const char* stream = std::ferror(stdout) ? " stdout" : std::ferror(stderr) ? " stderr" : "";
    std::fprintf(stderr, "blobtool %s: write%s: %s\n", name.c_str(), stream, e.code().message().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "blobtool %s: internal error: %s\n", name.c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "blobtool %s: internal error: unknown exception\n", name.c_str());
  }
  return kExitData;
}

// Prints what print writes to stdout, guarded as a command is.
int printGuarded(const std::string& name, const std::function<void()>& print) {
  return runGuarded(name,
                    Command{name,
                            {},
                            {},
                            [&print](const Args&) {
                              print();
                              return kExitOk;
                            }},
                    {});
}

}  // namespace

int main(int argc, char** argv) {
  using namespace blobtool;
  // A write beyond a file size limit fails with an error instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
  endQuietlyOnBrokenPipe();
  // Log messages (the blob maker's warning) go to stderr: stdout carries data and JSON.
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("", std::make_shared<StderrSink>()));
  if (argc < 2) {
    printCommands(stderr);
    return kExitUsage;
  }
  std::string name = argv[1];
  Args args(argv + 2, argv + argc);
  if (name == "help" && !args.empty()) {
    // "blobtool help CMD" is "blobtool CMD --help".
    name = args[0];
    if (args.size() > 1) {
      fmt::print(stderr, "blobtool: help takes one command name\n");
      return kExitUsage;
    }
    args = {"--help"};
  } else if (name == "help" || name == "--help" || name == "-h") {
    return printGuarded("help", [] { printCommands(stdout); });
  }
  if (name == "--man-commands") {
    // For the build, which makes the man page from the help texts.
    return printGuarded(name, printManCommands);
  }
  if (name == "--version" || name == "-V") {
    if (!args.empty()) {
      fmt::print(stderr, "blobtool: {} takes no arguments\n", name);
      return kExitUsage;
    }
    return printGuarded("--version", [] { fmt::print("blobtool {}\n", BLOBCODEC_VERSION_STRING); });
  }
  auto it = registry().find(name);
  if (it == registry().end()) {
    fmt::print(stderr, "blobtool: unknown command '{}'\n", name);
    printCommands(stderr);
    return kExitUsage;
  }
  if (wantsHelp(args)) {
    const std::string& help = it->second.help;
    return printGuarded(name, [&help] { fmt::print("{}", help); });
  }
  return runGuarded(name, it->second, args);
}
