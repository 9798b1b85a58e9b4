// SPDX-License-Identifier: Apache-2.0
#include "blocks_input.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "common/file.hpp"
#include "ethereum/codec.hpp"
#include "ethereum/rlp.hpp"
#include "output.hpp"

namespace blobtool {

namespace {

// Reads exactly n bytes of stdin into out; false at the end of input or on
// an interrupt. A read error is an error.
common::Result<size_t> readStdin(uint8_t* out, size_t n) {
  // A short count is not an error here, so each caller compares the result with n to tell a full
  // read from a cut one.
  size_t done = 0;
  while (done < n) {
    const ssize_t r = ::read(STDIN_FILENO, out + done, n - done);
    if (r < 0) {
      // EINTR alone only restarts the read. It ends the read when interrupted() is set, so Ctrl-C
      // can stop a wait for input.
      if (errno == EINTR && !interrupted()) continue;
      if (errno == EINTR) return done;
      return common::errorf("read stdin: {}", std::strerror(errno));
    }
    if (r == 0) return done;
    done += static_cast<size_t>(r);
  }
  return done;
}

}  // namespace

// An item that is not a byte string, at whatever position, makes the whole value a block. The
// views returned own no bytes, so the buffer behind value must outlive them.
std::optional<std::vector<common::ByteView>> listFormBlocks(common::ByteView value) {
  auto top = ethereum::ReadRlpValue(value);
  if (!top || top->kind != ethereum::RlpKind::List) return std::nullopt;
  std::vector<common::ByteView> out;
  ethereum::RlpReader items(top->content, true);
  while (!items.atEnd()) {
    common::ByteView item;
    // A block's first item is its header, a list: then this is a block.
    if (items.bytes(item)) return std::nullopt;
    out.push_back(item);
  }
  return out;
}

// Queues the blocks of one value read from current_: the value itself, or
// the items of the list form.
void BlockReader::queue(common::ByteView value) {
  if (auto blocks = listFormBlocks(value)) {
    for (const auto& b : *blocks) {
      // The index runs on across the values of one input: a list of two blocks followed by a plain
      // block gives #0, #1 and #2. The bytes are copied because the views end with the caller's
      // buffer.
      pending_.push_back(
          {fmt::format("{}#{}", inputName(current_), indexInFile_++), common::Bytes(b.begin(), b.end())});
    }
    return;
  }
  pending_.push_back(
      {fmt::format("{}#{}", inputName(current_), indexInFile_++), common::Bytes(value.begin(), value.end())});
}

common::Error BlockReader::openNext() {
  current_ = paths_[nextPath_++];
  fromStdin_ = current_ == kStdio;
  open_ = true;
  offset_ = 0;
  indexInFile_ = 0;
  pending_.clear();
  pendingAt_ = 0;
  // Stdin is left unread here; next() frames it one value at a time.
  if (fromStdin_) return {};
  auto bytes = common::readFile(current_);
  if (!bytes) return bytes.error();
  file_ = std::move(bytes).value();
  // Split the file now, so that a file of one block is named by its path alone.
  const common::ByteView all(file_);
  while (offset_ < all.size()) {
    auto v = ethereum::ReadRlpValue(all.subspan(offset_));
    if (!v) return common::Error::wrap(fmt::format("{}: no RLP block at offset {}: ", current_, offset_), v.error());
    queue(all.subspan(offset_, v->size));
    offset_ += v->size;
  }
  if (pending_.size() == 1) pending_[0].source = current_;
  // queue() has copied every block, so the file's bytes are no longer needed.
  file_.clear();
  return {};
}

common::Result<std::optional<common::Bytes>> BlockReader::readStdinValue() {
  common::Bytes v(1);
  auto n = readStdin(v.data(), 1);
  if (!n) return n.error();
  // Only an end before the first byte of a value is a normal end of input; later short reads
  // report a cut value.
  if (*n == 0) return std::optional<common::Bytes>{};
  const uint8_t b = v[0];
  uint64_t lenOfLen = 0, len = 0;
  // The first byte gives the length, or the number of length bytes after it. For F9 02 10,
  // lenOfLen is 2 and len is 0x0210 = 528, so the value takes 531 bytes. A byte below 0x80 leaves
  // both at zero and is a whole value itself.
  if (b >= 0xF8) {
    lenOfLen = b - 0xF7u;
  } else if (b >= 0xC0) {
    len = b - 0xC0u;
  } else if (b >= 0xB8) {
    lenOfLen = b - 0xB7u;
  } else if (b >= 0x80) {
    len = b - 0x80u;
  }
  const auto cut = [&](const char* what) {
    return common::errorf("stdin: no RLP block at offset {}: {}", offset_, what);
  };
  if (lenOfLen) {
    v.resize(1 + lenOfLen);
    n = readStdin(v.data() + 1, lenOfLen);
    if (!n) return n.error();
    if (*n != lenOfLen) return cut("unexpected EOF");
    for (uint64_t k = 0; k < lenOfLen; ++k) len = (len << 8) | v[1 + k];
    // This must come before the resize below, which allocates whatever length the input claims.
    // The short forms need no check, as they hold at most 55 bytes.
    if (len > kMaxStreamBlockSize) return cut("value larger than 256 MiB");
  }
  const size_t head = v.size();
  v.resize(head + len);
  n = readStdin(v.data() + head, len);
  if (!n) return n.error();
  if (*n != len) return cut("unexpected EOF");
  // Let the RLP reader judge the framing (canonical length forms and all).
  auto check = ethereum::ReadRlpValue(v);
  if (!check) return common::Error::wrap(fmt::format("stdin: no RLP block at offset {}: ", offset_), check.error());
  // The offset moves only after the value has passed, so errors name where the bad value starts.
  offset_ += v.size();
  return std::optional<common::Bytes>(std::move(v));
}

common::Result<std::optional<InputBlock>> BlockReader::next() {
  for (;;) {
    if (interrupted()) return std::optional<InputBlock>{};
    if (!open_) {
      if (nextPath_ >= paths_.size()) return std::optional<InputBlock>{};
      if (auto e = openNext()) return e;
    }
    // Queued blocks must be drained before the next read, since that read clears the queue. An
    // empty list queues nothing, and the loop simply reads on.
    if (fromStdin_ && pendingAt_ < pending_.size()) {
      return std::optional<InputBlock>(std::move(pending_[pendingAt_++]));
    }
    if (fromStdin_) {
      auto v = readStdinValue();
      if (!v) return v.error();
      if (*v) {
        // Stdin is counted when a value is framed, list header included, while a file's blocks are
        // counted as they are handed out, without any list framing around them.
        consumed_ += (*v)->size();
        pending_.clear();
        pendingAt_ = 0;
        queue(**v);
        continue;
      }
    } else if (pendingAt_ < pending_.size()) {
      consumed_ += pending_[pendingAt_].rlp.size();
      return std::optional<InputBlock>(std::move(pending_[pendingAt_++]));
    }
    open_ = false;
  }
}

uint64_t BlockReader::knownTotalBytes() const {
  uint64_t total = 0;
  for (const auto& p : paths_) {
    struct stat st {};
    // One input of unknown size makes the whole total unknown, as a partial sum would give a wrong
    // percentage.
    if (p == kStdio || ::stat(p.c_str(), &st) != 0) return 0;
    total += static_cast<uint64_t>(st.st_size);
  }
  return total;
}

// An interrupt looks like the end of input here, so the result may then hold only the blocks read
// up to that point.
common::Result<std::vector<InputBlock>> readBlocks(const std::vector<std::string>& paths) {
  BlockReader reader(paths);
  std::vector<InputBlock> out;
  for (;;) {
    auto b = reader.next();
    if (!b) return b.error();
    if (!*b) return out;
    out.push_back(std::move(**b));
  }
}

common::Result<common::Bytes> dropBlobTransactions(common::ByteView rlp, size_t& dropped) {
  return ethereum::DropBlobTransactions(rlp, dropped);
}

}  // namespace blobtool
