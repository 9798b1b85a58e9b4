// SPDX-License-Identifier: Apache-2.0
// Whole-file reads by path.
#pragma once

#include <cstddef>
#include <string>

#include "common/error.hpp"
#include "common/io.hpp"

namespace common {

// The whole content of the file at path. A failure reads
// "open <path>: <reason>" or "read <path>: <reason>".
Result<Bytes> readFile(const std::string& path);

// The whole content of the file at path when it holds at most maxSize bytes;
// otherwise the error tooLarge, found without reading the file whole: a
// regular file is refused by its size before any read, anything else (a
// pipe, a device) once more than maxSize bytes have come (reads go by 64 KiB).
// A path that cannot be opened, or names a folder, fails with code
// `unopened`; a failed read with ErrorCode::Io.
Result<Bytes> readFile(const std::string& path, size_t maxSize, const Error& tooLarge,
                       ErrorCode unopened = ErrorCode::Io);

// readFile(path, maxSize, tooLarge) for a path that must name a regular file
// (a dictionary): the file is opened without blocking (O_NONBLOCK, so a FIFO
// with no writer does not hang the open) and anything but a regular file is
// refused before a byte is read: "open <path>: a FIFO, not a regular file"
// (a character device, a block device, a socket), with the code `unopened`;
// a directory fails as in readFile.
Result<Bytes> readRegularFile(const std::string& path, size_t maxSize, const Error& tooLarge,
                              ErrorCode unopened = ErrorCode::Io);

// Writes data to path, replacing it. Same error forms, with "write".
Error writeFile(const std::string& path, ByteView data);

}  // namespace common
