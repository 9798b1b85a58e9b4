// SPDX-License-Identifier: Apache-2.0
#include "common/error.hpp"

namespace common {

namespace {
const std::string kEmptyText;
const std::vector<Error> kNoCauses;

// The code of the first member that has one.
ErrorCode firstCode(const std::vector<Error>& errors) noexcept {
  for (const auto& e : errors) {
    if (e.code() != ErrorCode::None) return e.code();
  }
  return ErrorCode::None;
}

}  // namespace

Error::Error(std::string text) : node_(std::make_shared<const Node>(Node{std::move(text), {}, false})) {}

Error::Error(ErrorCode code, std::string text) : Error(std::move(text)) { code_ = code; }

// Empty causes are dropped, and the new error takes its code from the first remaining cause that
// has one.
Error Error::withCauses(std::string text, std::vector<Error> causes) {
  Error e;
  std::vector<Error> kept;
  kept.reserve(causes.size());
  for (auto& c : causes) {
    if (c) kept.push_back(std::move(c));
  }
  // Must run before kept is moved into the node on the next line.
  e.code_ = firstCode(kept);
  e.node_ = std::make_shared<const Node>(Node{std::move(text), std::move(kept), false});
  return e;
}

// No separator is added: prefix "read: " with cause "EOF" gives "read: EOF".
Error Error::wrap(std::string_view prefix, const Error& cause) {
  std::string text(prefix);
  text += cause.text();
  return withCauses(std::move(text), {cause});
}

// Puts each non-empty error's text on its own line; if all are empty, the result is no error.
Error Error::join(const std::vector<Error>& errors) {
  std::vector<Error> kept;
  std::string text;
  for (const auto& e : errors) {
    if (!e) continue;
    // Tests kept rather than text, so a first error with an empty text still gets its own line.
    if (!kept.empty()) text += '\n';
    text += e.text();
    kept.push_back(e);
  }
  if (kept.empty()) return {};
  Error out;
  out.code_ = firstCode(kept);
  out.node_ = std::make_shared<const Node>(Node{std::move(text), std::move(kept), true});
  return out;
}

Error Error::join(const Error& a, const Error& b) { return join(std::vector<Error>{a, b}); }

const std::string& Error::text() const noexcept { return node_ ? node_->text : kEmptyText; }

const std::vector<Error>& Error::causes() const noexcept { return node_ ? node_->causes : kNoCauses; }

Error Error::cause() const {
  if (!node_ || node_->causes.empty()) return {};
  return node_->causes.front();
}

bool Error::isJoin() const noexcept { return node_ && node_->join; }

// Depth-first search by node identity, not by text: a copy of ErrEOF() matches it, while a
// separately built Error("EOF") does not.
bool Error::is(const Error& target) const noexcept {
  if (!node_ || !target.node_) return false;
  if (node_ == target.node_) return true;
  for (const auto& c : node_->causes) {
    if (c.is(target)) return true;
  }
  return false;
}

const Error& ErrEOF() {
  // A single static instance gives every caller the same node, which is() needs to recognise it.
  static const Error e("EOF");
  return e;
}

const Error& ErrUnexpectedEOF() {
  static const Error e("unexpected EOF");
  return e;
}

}  // namespace common
