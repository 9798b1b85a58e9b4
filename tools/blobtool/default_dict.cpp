// SPDX-License-Identifier: Apache-2.0
#include "default_dict.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include "options.hpp"

namespace blobtool {

namespace {

// The real path of the running executable; empty when it cannot be told.
std::string executablePath() {
  char path[PATH_MAX];
#if defined(__APPLE__)
  uint32_t size = sizeof path;
  if (_NSGetExecutablePath(path, &size) != 0) return {};
#else
  // readlink adds no terminator, so one byte of the buffer is kept free for the zero written at
  // path[n].
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  path[n] = '\0';
#endif
  // Symbolic links are resolved so that a link to blobtool elsewhere still leads to the folder of
  // the real executable.
  char real[PATH_MAX];
  return ::realpath(path, real) != nullptr ? std::string(real) : std::string{};
}

std::string realPath(const std::string& path) {
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) != nullptr ? std::string(real) : std::string{};
}

bool isFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string defaultDictionary() {
  const std::string exe = executablePath();
  const size_t slash = exe.rfind('/');
  // An unknown executable path is empty and has no slash, so it ends here as no dictionary.
  if (slash == std::string::npos) return {};
  const std::string dir = exe.substr(0, slash);
  // The build tree's blobtool reads the source tree's sample dictionary.
  const std::string buildDir = realPath(BLOBTOOL_BUILD_DIR);
  // Both sides of the comparison are real paths. A build folder that does not exist resolves to
  // empty and must not match the empty dir of an executable in the root folder.
  const std::string candidate =
      !buildDir.empty() && dir == buildDir ? std::string(BLOBTOOL_SOURCE_DICT) : dir + "/" + BLOBTOOL_INSTALLED_DICT;
  return isFile(candidate) ? candidate : std::string{};
}

std::string dictOption(const Options& opt) { return opt.has("--dict") ? opt.get("--dict") : defaultDictionary(); }

}  // namespace blobtool
