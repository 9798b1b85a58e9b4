// SPDX-License-Identifier: Apache-2.0
// Reading blocks from the command line: each argument is a block file (one
// RLP block), a file of RLP blocks written back to back (decompress --format
// concat), the RLP list of blocks that the expander returns (decompress's
// default output: a list whose items are byte strings, each one block), or
// "-" for any of these on stdin. A block is itself a list whose first item
// is a list (its header), which tells the two apart.
//
// BlockReader hands out one block at a time, so a command can finish blobs
// while stdin is still being written, and stop cleanly when interrupted. A
// file is read whole; stdin is framed value by value from the RLP headers.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/io.hpp"

namespace blobtool {

// Largest RLP value taken from stdin: far above any block the compressor
// can carry, small enough that a corrupt length cannot exhaust memory.
inline constexpr uint64_t kMaxStreamBlockSize = uint64_t{1} << 28;

struct InputBlock {
  std::string source;  // "file.rlp" or "file.rlp#3" for the 4th block of a file; "stdin#3"
  common::Bytes rlp;
};

class BlockReader {
 public:
  explicit BlockReader(std::vector<std::string> paths) : paths_(std::move(paths)) {}

  // The next block; nullopt at the end of the last input (or when an
  // interrupt stopped a read of stdin). An error names the input and the
  // offset where a value does not frame.
  [[nodiscard]] common::Result<std::optional<InputBlock>> next();

  // Total bytes of the named files, when there is no stdin among them (for
  // a progress percentage); 0 when unknown.
  [[nodiscard]] uint64_t knownTotalBytes() const;
  // Bytes of input consumed so far.
  [[nodiscard]] uint64_t bytesRead() const noexcept { return consumed_; }

 private:
  common::Error openNext();
  void queue(common::ByteView value);
  common::Result<std::optional<common::Bytes>> readStdinValue();

  std::vector<std::string> paths_;
  size_t nextPath_ = 0;
  std::string current_;     // path of the input being read
  bool fromStdin_ = false;  // current input is stdin
  bool open_ = false;
  common::Bytes file_;  // a whole file
  size_t offset_ = 0;   // into file_, or bytes of stdin read
  size_t indexInFile_ = 0;
  std::vector<InputBlock> pending_;  // a file's blocks, to name a lone block by its file
  size_t pendingAt_ = 0;
  uint64_t consumed_ = 0;
};

// The blocks of an RLP value in the expander's list form, or nullopt when the
// value is not in that form (a block). An empty list is the form with no block.
[[nodiscard]] std::optional<std::vector<common::ByteView>> listFormBlocks(common::ByteView value);

// Every block of the inputs at once.
[[nodiscard]] common::Result<std::vector<InputBlock>> readBlocks(const std::vector<std::string>& paths);

// The block with its blob (type 3) transactions removed, re-encoded; the
// header, and so the block hash, stay as they are. Fails when the block does
// not decode.
[[nodiscard]] common::Result<common::Bytes> dropBlobTransactions(common::ByteView rlp, size_t& dropped);

}  // namespace blobtool
