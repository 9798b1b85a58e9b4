// SPDX-License-Identifier: Apache-2.0
#include "progress.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "command.hpp"

namespace blobtool {

namespace {
// Set by update() when it draws and reset by clear(), which the destructor also runs, so it does
// not outlive the object it points to.
Progress* gActive = nullptr;  // the one progress line on screen
}  // namespace

void Progress::clearActive() {
  if (gActive) gActive->clear();
}

// Setting last_ one interval before start_ lets the first update() draw at once.
Progress::Progress(std::string label, uint64_t totalBytes)
    : label_(std::move(label)),
      total_(totalBytes),
      enabled_(::isatty(STDERR_FILENO) != 0 && !quiet()),
      start_(std::chrono::steady_clock::now()),
      last_(start_ - kRedrawEvery) {}

void Progress::update(uint64_t blocks, uint64_t bytes, size_t blobs) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // Calls within 100 ms of the last drawing return here, so callers may update often.
  if (now - last_ < kRedrawEvery) return;
  last_ = now;
  // The 1 ms floor avoids dividing by zero on an immediate first drawing.
  const double secs = std::max(1e-3, std::chrono::duration<double>(now - start_).count());
  // 50 of 200 bytes shows " 25% "; a total of 0 leaves the share out.
  std::string pct = total_ ? fmt::format("{:3.0f}% ", 100.0 * static_cast<double>(bytes) / static_cast<double>(total_))
                           : std::string{};
  fmt::print(stderr, "\r\x1b[K{}: {}{}, {}, {:.0f} blocks/s, {:.1f} MB/s", label_, pct, counted(blocks, "block"),
             counted(blobs, "blob"), static_cast<double>(blocks) / secs, static_cast<double>(bytes) / secs / 1e6);
  std::fflush(stderr);
  drawn_ = true;
  gActive = this;
}

// Safe to repeat: without a drawn line it prints nothing.
void Progress::clear() {
  if (!drawn_) return;
  fmt::print(stderr, "\r\x1b[K");
  std::fflush(stderr);
  drawn_ = false;
  if (gActive == this) gActive = nullptr;
}

}  // namespace blobtool
