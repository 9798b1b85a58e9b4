// Whole-file reads by path.
#pragma once

#include <string>

#include "common/error.hpp"
#include "common/io.hpp"

namespace common {

// The whole content of the file at path. A failure reads
// "open <path>: <reason>" or "read <path>: <reason>".
Result<Bytes> readFile(const std::string& path);

// Writes data to path, replacing it. Same error forms, with "write".
Error writeFile(const std::string& path, ByteView data);

}  // namespace common
