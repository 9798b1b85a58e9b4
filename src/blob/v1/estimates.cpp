// SPDX-License-Identifier: Apache-2.0
// Compressed-size estimates of the blob maker.
//
// Each input is compressed on its own against the dictionary only (never
// against the blob's content), counting bits instead of writing them, so the
// answers are worst cases for planning: references into earlier blocks, which
// the real blob can use, are not counted. Nothing of the maker changes; the
// compressor's estimate reads only its fixed dictionary index and an atomic
// uncompressed-form flag, so estimates may run beside Write and Reset.
// Senders come from the maker's sender cache (guarded by its own mutex) when a
// Write or an earlier estimate has recovered them; a block estimate recovers
// the others on the maker's recovery threads unless a Write is using them.
#include "blob/v1/blob_maker.hpp"
#include "blob/v1/encode.hpp"
#include "ethereum/codec.hpp"
#include "packing/packing.hpp"

namespace blob::v1 {

using common::Error;

namespace {
// A stream stored uncompressed: the input plus the 3-byte stream header.
constexpr int64_t kStreamHeaderSize = 3;

int64_t packedSize(int64_t streamLen) {
  return packing::PackAlignSize(streamLen, kBlobPackingSize, packing::NoTerminalSymbol());
}
}  // namespace

common::Result<WorstBlockEstimate> BlobMaker::WorstCompressedBlockSize(common::ByteView rlpBlock) const {
  // A payload that the framing already proves too long for the estimate is
  // refused before the block is decoded or any sender recovered.
  if (const auto bounds = BoundPayloadSize(rlpBlock);
      bounds && bounds->floor > lzss::kMaxEstimateSize && !compressor->Bypassing()) {
    return common::errorf(common::ErrorCode::BlockTooLarge, "input size must be <= {}", lzss::kMaxEstimateSize);
  }
  auto block = ethereum::DecodeBlockRlp(rlpBlock);
  if (!block) return Error::wrap("failed to decode RLP block: ", block.error()).orCode(common::ErrorCode::InvalidBlock);
  common::Bytes payload;
  std::vector<RecoveredSender> froms;
  // On the recovery threads when no Write is using them.
  RecoverSenders(block->Transactions, senderCache, &senders, froms, true);
  if (auto e = EncodeBlockWithSenders(*block, froms, payload)) {
    return Error::wrap("failed to encode block: ", e).orCode(common::ErrorCode::InvalidBlock);
  }
  auto n = compressor->CompressedSize256k(payload);
  if (!n) return n.error();
  WorstBlockEstimate out;
  int64_t size = *n;
  const auto len = static_cast<int64_t>(payload.size());
  out.expandingBlock = size > len;
  if (out.expandingBlock) size = len + kStreamHeaderSize;
  out.size = packedSize(size);
  return out;
}

common::Result<int64_t> BlobMaker::WorstCompressedTxSize(common::ByteView rlpTx) const {
  auto tx = ethereum::DecodeTransactionRlp(rlpTx);
  if (!tx) return tx.error().orCode(common::ErrorCode::InvalidBlock);
  common::Bytes entry;
  if (auto e = EncodeTxWithCache(*tx, senderCache, entry)) {
    return Error::wrap("failed to encode transaction: ", e).orCode(common::ErrorCode::InvalidBlock);
  }
  auto n = compressor->CompressedSize256k(entry, lzss::Compressor::Repeats::Few);
  if (!n) return n.error();
  return static_cast<int64_t>(*n);
}

common::Result<int64_t> BlobMaker::RawCompressedSize(common::ByteView data) const {
  auto n = compressor->CompressedSize256k(data);
  if (!n) return n.error();
  int64_t size = *n;
  const auto len = static_cast<int64_t>(data.size());
  if (size > len) size = len + kStreamHeaderSize;
  return packedSize(size);
}

}  // namespace blob::v1
