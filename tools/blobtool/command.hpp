// Subcommands of blobtool. Each cmd_*.cpp file defines one or more commands
// and registers them with a static Registrar, so adding a command touches no
// other file.
//
// Exit codes that scripts can rely on: 0 success, 1 data error (a file that
// does not read, a stream or blob that does not decode), 2 usage error.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace blobtool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitData = 1;
inline constexpr int kExitUsage = 2;

using Args = std::vector<std::string>;

struct Command {
  std::string name;     // "lzss", "checksum", ...
  std::string summary;  // one line for the command list
  std::string help;     // full --help text, with an example
  std::function<int(const Args&)> run;  // args after the command name
};

void registerCommand(Command c);

struct Registrar {
  explicit Registrar(Command c) { registerCommand(std::move(c)); }
};

// Small helpers shared by commands.
// Prints "blobtool <cmd>: <msg>" to stderr and returns kExitUsage.
int usageError(std::string_view cmd, std::string_view msg);
// Prints "blobtool <cmd>: <msg>" to stderr and returns kExitData.
int dataError(std::string_view cmd, std::string_view msg);
// True when args holds "--help" or "-h".
bool wantsHelp(const Args& args);

}  // namespace blobtool
