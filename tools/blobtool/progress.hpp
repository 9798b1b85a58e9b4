// SPDX-License-Identifier: Apache-2.0
// The progress line of long commands: drawn on stderr only when stderr is a
// terminal and the command is not quiet, cleared and redrawn at most ten
// times a second, with the share of the input done (when its size is known),
// blocks per second and megabytes of input per second.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace blobtool {

class Progress {
 public:
  static constexpr std::chrono::milliseconds kRedrawEvery{100};

  // label: the command name; totalBytes: input size, 0 when unknown.
  Progress(std::string label, uint64_t totalBytes);
  ~Progress() { clear(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Redraws when the last drawing is old enough.
  void update(uint64_t blocks, uint64_t bytes, size_t blobs);
  // Removes the line (before other output, and at the end).
  void clear();
  [[nodiscard]] bool enabled() const noexcept { return enabled_; }

  // Clears the line of the progress being drawn, if any, so that a message
  // (a log line of the libraries) starts on a clean line.
  static void clearActive();

 private:
  std::string label_;
  uint64_t total_;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace blobtool
