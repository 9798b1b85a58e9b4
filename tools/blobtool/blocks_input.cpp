#include "blocks_input.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "common/file.hpp"
#include "ethereum/codec.hpp"
#include "ethereum/rlp.hpp"

namespace blobtool {

common::Result<std::vector<InputBlock>> readBlocks(const std::vector<std::string>& paths) {
  std::vector<InputBlock> out;
  for (const auto& path : paths) {
    auto bytes = common::readFile(path);
    if (!bytes) return bytes.error();
    const common::ByteView all(*bytes);
    size_t offset = 0;
    std::vector<InputBlock> inFile;
    while (offset < all.size()) {
      auto v = ethereum::ReadRlpValue(all.subspan(offset));
      if (!v) return common::Error::wrap(fmt::format("{}: no RLP block at offset {}: ", path, offset), v.error());
      inFile.push_back({fmt::format("{}#{}", path, inFile.size()),
                        common::Bytes(all.begin() + static_cast<long>(offset),
                                      all.begin() + static_cast<long>(offset + v->size))});
      offset += v->size;
    }
    if (inFile.size() == 1) inFile[0].source = path;
    for (auto& b : inFile) out.push_back(std::move(b));
  }
  return out;
}

common::Result<common::Bytes> dropBlobTransactions(common::ByteView rlp, size_t& dropped) {
  auto block = ethereum::DecodeBlockRlp(rlp);
  if (!block) return block.error();
  auto& txs = block->Transactions;
  const size_t before = txs.size();
  txs.erase(std::remove_if(txs.begin(), txs.end(),
                           [](const ethereum::Transaction& t) { return t.Type() == ethereum::kBlobTxType; }),
            txs.end());
  dropped = before - txs.size();
  if (dropped == 0) return common::Bytes(rlp.begin(), rlp.end());
  return ethereum::EncodeBlockRlp(*block);
}

}  // namespace blobtool
