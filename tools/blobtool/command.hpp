// SPDX-License-Identifier: Apache-2.0
// Subcommands of blobtool. Each cmd_*.cpp file defines one or more commands
// and registers them with a static Registrar, so adding a command touches no
// other file.
//
// Exit codes that scripts can rely on: 0 success, 1 data error (a file that
// does not read, a stream or blob that does not decode, an output that cannot
// be written), 2 usage error, 130 interrupted (SIGINT or SIGTERM; what was
// written before stays whole).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace blobtool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitData = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

// How much a command says on stderr (and in its text summary): Quiet keeps
// only errors, Verbose adds per-block detail.
enum class Verbosity { Quiet, Normal, Verbose };
void setVerbosity(Verbosity v);
[[nodiscard]] Verbosity verbosity() noexcept;
[[nodiscard]] inline bool quiet() noexcept { return verbosity() == Verbosity::Quiet; }
[[nodiscard]] inline bool verbose() noexcept { return verbosity() == Verbosity::Verbose; }

using Args = std::vector<std::string>;

struct Command {
  std::string name;                     // "lzss", "checksum", ...
  std::string summary;                  // one line for the command list
  std::string help;                     // full --help text, with an example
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
// Prints "blobtool <cmd>: warning: <msg>" to stderr unless quiet.
void warning(std::string_view cmd, std::string_view msg);
// "1 block", "2 blocks": n and the noun, plural unless n is 1.
[[nodiscard]] std::string counted(uint64_t n, std::string_view noun);
// True when args holds "--help" or "-h" before any "--".
[[nodiscard]] bool wantsHelp(const Args& args);

}  // namespace blobtool
