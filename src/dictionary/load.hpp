// SPDX-License-Identifier: Apache-2.0
// Filing dictionaries the way a decompressor needs them: from a colon-separated
// list of paths, or from bytes a host already holds.
//
// Every dictionary is filed under its version-0 and its version-1 checksum,
// and, when it lacks one of the reserved LZSS bytes FE FF, its augmented form
// a second time under that form's version-1 checksum (the checksum a
// compressor records). Dictionaries filed before a failure stay filed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/io.hpp"
#include "dictionary/store.hpp"

namespace dictionary {

// Splits at every ':' and keeps empty entries: "a:b" gives two entries, "a:"
// gives "a" and "", and "" gives one empty entry.
[[nodiscard]] std::vector<std::string> SplitPathList(std::string_view list);

// Loads every entry of a colon-separated list (Store::Load, then the augmented
// forms). Returns the number of entries, not of distinct dictionaries. An
// empty entry names no file and fails.
[[nodiscard]] common::Result<size_t> LoadPathList(Store& store, std::string_view list);

// Files dictionary bytes exactly as LoadPathList files the contents of a file:
// the failures of the version-0, version-1 and augmented filings are joined
// in that order. Bytes over kMaxDictionarySize are refused before any
// checksum: "dictionary of <n> bytes is larger than 4194304 bytes, the most a
// compressor accepts".
[[nodiscard]] common::Error LoadBytes(Store& store, common::ByteView dict);

}  // namespace dictionary
