// SPDX-License-Identifier: Apache-2.0
// Safe input and output for blobtool: "-" for stdin and stdout, files written
// whole or not at all, and no file overwritten unless asked.
//
// A file is written to a temporary name in its own folder, then moved into
// place, so a reader (or a run cut short by a signal or a full disk) never
// sees part of it. Without force the move refuses to replace an existing
// file, also one that appeared while the data was being written. An existing
// output that is not a regular file (a device such as /dev/null, a pipe) is
// written in place; a folder is refused.
//
// SIGINT and SIGTERM, once watchInterrupts() ran, only set a flag that long
// loops poll (interrupted()), so a command can stop between two whole files.
#pragma once

#include <string>

#include "common/error.hpp"
#include "common/io.hpp"

namespace blobtool {

inline constexpr const char* kStdio = "-";

// The whole of path, or of stdin for "-".
[[nodiscard]] common::Result<common::Bytes> readInput(const std::string& path);

// The whole of path, which must be a regular file reached without following a
// symbolic link at its last component ("<path> is a symbolic link", "<path>
// is not a regular file"); opening never blocks (a FIFO is refused).
[[nodiscard]] common::Result<common::Bytes> readRegularFile(const std::string& path);

// The name used for path in messages ("stdin"/"stdout" for "-").
[[nodiscard]] std::string inputName(const std::string& path);
[[nodiscard]] std::string outputName(const std::string& path);

// Writes data to path ("-" for stdout) as described above. The errors read
// "<path> already exists (use -f/--force to overwrite)", "<path> is a folder",
// "write <path>: <reason>".
[[nodiscard]] common::Error writeOutput(const std::string& path, common::ByteView data, bool force);

// The two halves of writeOutput for a regular file. writeTemp writes data to
// a new file beside path (".NAME.tmp-XXXXXX", with the mode a plain create
// gives) and returns its name; it leaves nothing behind when it fails.
// moveIntoPlace moves that file to path (replacing an existing one only with
// force) and removes the temporary name whether it succeeds or not.
[[nodiscard]] common::Result<std::string> writeTemp(const std::string& path, common::ByteView data);
[[nodiscard]] common::Error moveIntoPlace(const std::string& tmp, const std::string& path, bool force);

// Writes data to stdout and flushes it.
[[nodiscard]] common::Error writeStdout(common::ByteView data);

// Removes path if it exists; an error for any other failure.
[[nodiscard]] common::Error removeIfExists(const std::string& path);

void watchInterrupts();
[[nodiscard]] bool interrupted() noexcept;

}  // namespace blobtool
