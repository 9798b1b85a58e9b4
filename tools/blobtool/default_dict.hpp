// SPDX-License-Identifier: Apache-2.0
// The dictionary --dict stands for when it is not given: the one installed
// beside blobtool (PREFIX/share/blobcodec/dict.bin for PREFIX/bin/blobtool),
// or, for the blobtool of a build tree, the source tree's samples/dict.bin.
// Both are found from the executable's own location, never from the current
// folder, so that a file in the folder a command runs in cannot stand in for
// the dictionary.
#pragma once

#include <string>

namespace blobtool {

// The default dictionary's path; empty when there is none (a blobtool moved
// away from its installation).
[[nodiscard]] std::string defaultDictionary();

// The --dict value of a command: the one given, else the default dictionary.
class Options;
[[nodiscard]] std::string dictOption(const Options& opt);

}  // namespace blobtool
