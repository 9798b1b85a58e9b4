// Reading blocks from the command line: each argument is a block file (one
// RLP block) or a file of RLP blocks written back to back.
#pragma once

#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/io.hpp"

namespace blobtool {

struct InputBlock {
  std::string source;  // "file.rlp" or "file.rlp#3" for the 4th block of a file
  common::Bytes rlp;
};

// Splits each file into its top-level RLP values. An error names the file
// and the offset where a value does not frame.
common::Result<std::vector<InputBlock>> readBlocks(const std::vector<std::string>& paths);

// The block with its blob (type 3) transactions removed, re-encoded; the
// header, and so the block hash, stay as they are. Fails when the block does
// not decode.
common::Result<common::Bytes> dropBlobTransactions(common::ByteView rlp, size_t& dropped);

}  // namespace blobtool
