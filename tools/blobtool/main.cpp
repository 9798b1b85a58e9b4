// blobtool: fill, read and inspect blobs and their building blocks from the
// command line. `blobtool help` lists the subcommands; `blobtool CMD --help`
// explains one, with an example.
#include <algorithm>
#include <cstdio>
#include <map>

#include <fmt/format.h>

#include "command.hpp"

namespace blobtool {

namespace {
std::map<std::string, Command>& registry() {
  static std::map<std::string, Command> r;
  return r;
}

void printCommands() {
  fmt::print("usage: blobtool COMMAND [ARGS...]\n\ncommands:\n");
  for (const auto& [name, c] : registry()) fmt::print("  {:<12} {}\n", name, c.summary);
  fmt::print("\nRun 'blobtool COMMAND --help' for the options and an example.\n");
}
}  // namespace

void registerCommand(Command c) { registry()[c.name] = std::move(c); }

int usageError(std::string_view cmd, std::string_view msg) {
  fmt::print(stderr, "blobtool {}: {}\n(run 'blobtool {} --help')\n", cmd, msg, cmd);
  return kExitUsage;
}

int dataError(std::string_view cmd, std::string_view msg) {
  fmt::print(stderr, "blobtool {}: {}\n", cmd, msg);
  return kExitData;
}

bool wantsHelp(const Args& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}

}  // namespace blobtool

int main(int argc, char** argv) {
  using namespace blobtool;
  if (argc < 2) {
    printCommands();
    return kExitUsage;
  }
  const std::string name = argv[1];
  if (name == "help" || name == "--help" || name == "-h") {
    printCommands();
    return kExitOk;
  }
  auto it = registry().find(name);
  if (it == registry().end()) {
    fmt::print(stderr, "blobtool: unknown command '{}'\n", name);
    printCommands();
    return kExitUsage;
  }
  Args args(argv + 2, argv + argc);
  if (wantsHelp(args)) {
    fmt::print("{}", it->second.help);
    return kExitOk;
  }
  return it->second.run(args);
}
