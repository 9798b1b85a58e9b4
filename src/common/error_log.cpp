// SPDX-License-Identifier: Apache-2.0
// A bounded log of accumulated errors: the newest failures, each kept once.
#include "common/error_log.hpp"

#include <vector>

#include <fmt/format.h>

namespace common {

namespace {
// Keeps the newest failures in a deque beside a running byte total, which lets text() reserve its
// string up front. append() does the evicting, while text() and error() both put the dropped line
// first.
std::string droppedLine(size_t n) { return fmt::format("({} earlier errors dropped)", n); }
}  // namespace

void ErrorLog::replace(const Error& e) {
  clear();
  append(e);
}

void ErrorLog::append(const Error& e) {
  if (!e) return;
  // The constructor makes capacity_ at least 1, so front() exists here; evicting before the push
  // keeps the size within capacity_.
  if (entries_.size() == capacity_) {
    textBytes_ -= entries_.front().text().size();
    entries_.pop_front();
    ++dropped_;
  }
  textBytes_ += e.text().size();
  entries_.push_back(e);
}

void ErrorLog::clear() noexcept {
  entries_.clear();
  dropped_ = 0;
  textBytes_ = 0;
}

std::string ErrorLog::text() const {
  std::string out;
  if (entries_.empty()) return out;
  // One byte per entry covers the separators; 32 fits the dropped line's 25 fixed characters plus
  // a count of up to 7 digits.
  out.reserve(textBytes_ + entries_.size() + (dropped_ > 0 ? 32 : 0));
  bool first = true;
  if (dropped_ > 0) {
    out += droppedLine(dropped_);
    first = false;
  }
  for (const Error& e : entries_) {
    if (!first) out += '\n';
    out += e.text();
    first = false;
  }
  return out;
}

Error ErrorLog::error() const {
  if (entries_.empty()) return {};
  // A lone entry goes back unwrapped, but once something was dropped a join is needed to carry the
  // count.
  if (entries_.size() == 1 && dropped_ == 0) return entries_.front();
  std::vector<Error> all;
  all.reserve(entries_.size() + 1);
  if (dropped_ > 0) all.emplace_back(droppedLine(dropped_));
  all.insert(all.end(), entries_.begin(), entries_.end());
  return Error::join(all);
}

}  // namespace common
