// SPDX-License-Identifier: Apache-2.0
#include "blob/v1/blob_maker.hpp"

#include <algorithm>
#include <cstring>
#include <functional>

#include <fmt/format.h>

#include "blob/v1/decompress.hpp"
#include "blob/v1/encode.hpp"
#include "blob/v1/scan.hpp"
#include "common/file.hpp"
#include "common/hex.hpp"
#include "dictionary/checksum.hpp"
#include "dictionary/train.hpp"
#include "ethereum/codec.hpp"
#include "lzss/priming.hpp"
#include "packing/packing.hpp"

namespace blob::v1 {

static_assert(maxUncompressedSize == static_cast<int64_t>(dictionary::kBlobContentCap),
              "the trained dictionary's reach assumes this content cap");

using common::Error;

namespace {
constexpr size_t kBufReserve = 131072;
constexpr uint16_t kBlobVersion = 1;
// The smallest blob that can hold a block: a header of one batch, the stream
// header and at least one byte of stream (a block whose payload the
// dictionary holds compresses to a single back reference), packed with the
// terminal symbol. Below this no Write can ever succeed.
constexpr int64_t kOneBatchHeaderSize = kHeaderFixedSize + 3;
constexpr int64_t kStreamHeaderSize = 3;
constexpr int64_t kMinStreamBody = 1;
}  // namespace

int64_t MinBlobLimit() noexcept {
  return packing::PackAlignSize(kOneBatchHeaderSize + kStreamHeaderSize + kMinStreamBody, kBlobPackingSize);
}

namespace {

Error checkLimit(int64_t dataLimit) {
  if (dataLimit >= MinBlobLimit()) return {};
  return common::errorf(common::ErrorCode::InvalidArgument,
                        "blob limit {} is too small: the smallest blob that can hold a block takes {} bytes", dataLimit,
                        MinBlobLimit());
}

const Error& dictTooLarge() {
  static const Error e = common::errorf(common::ErrorCode::Dictionary, "dict size must be <= {}", lzss::kMaxDictSize);
  return e;
}

}  // namespace

BlobMaker::BlobMaker(int64_t limit) : Limit(limit) {}

common::Result<std::unique_ptr<BlobMaker>> BlobMaker::NewBlobMaker(int64_t dataLimit, const std::string& dictPath) {
  // Refused before any work: a limit no blob can meet would make every Write
  // answer "full", and a dictionary the compressor refuses anyway is not read
  // whole, let alone checksummed (augmenting only makes it longer).
  if (auto e = checkLimit(dataLimit)) return e;
  auto file = common::readRegularFile(dictPath, static_cast<size_t>(lzss::kMaxDictSize), dictTooLarge(),
                                      common::ErrorCode::Dictionary);
  if (!file) return file.error();
  return NewBlobMakerFromDict(dataLimit, *file);
}

common::Result<std::unique_ptr<BlobMaker>> BlobMaker::NewBlobMakerFromDict(int64_t dataLimit, common::ByteView dict) {
  if (auto e = checkLimit(dataLimit)) return e;
  if (dict.size() > static_cast<size_t>(lzss::kMaxDictSize)) return dictTooLarge();
  std::unique_ptr<BlobMaker> bm(new BlobMaker(dataLimit));
  bm->buf.reserve(kBufReserve);
  bm->dict = lzss::AugmentDict(dict);
  auto store = dictionary::SingletonStore(bm->dict, kBlobVersion);
  if (!store) return store.error();
  bm->dictStore = std::move(store).value();
  auto checksum = dictionary::Checksum(bm->dict, kBlobVersion);
  if (!checksum) return checksum.error();
  std::copy_n(checksum->begin(), bm->header.DictChecksum.size(), bm->header.DictChecksum.begin());
  auto compressor = lzss::NewCompressor(bm->dict);
  if (!compressor) return compressor.error();
  bm->compressor = std::move(compressor).value();
  bm->currentBlob = std::make_unique<std::array<uint8_t, kBlobAreaSize>>();
  bm->packBuffer.reserve(kBlobAreaSize);
  bm->StartNewBatch();
  return bm;
}

int64_t BlobMaker::packedBlobSize(int64_t streamLen) const noexcept {
  return packing::PackAlignSize(static_cast<int64_t>(buf.size()) + streamLen, kBlobPackingSize);
}

bool BlobMaker::fits(int64_t streamLen) const noexcept {
  const int64_t packed = packedBlobSize(streamLen);
  // A blob is kept in the fixed blob area, whatever Limit says.
  return packed <= Limit && packed <= kBlobAreaSize;
}

namespace {

// The texts of a failed restore, whether it ran in the refusing Write or
// was put off until the compressor was needed again.
constexpr const char* kFullRevertPrefix = "when reverting compressor because blob is full: ";
Error restoreFailed(const Error& e) { return Error::wrap("reverting the compressor: ", e); }

}  // namespace

Error BlobMaker::undoBlock(size_t prevLen, bool headerAdded, bool recompressed, bool deferred) {
  if (headerAdded) header.removeLastBlock();
  if (!recompressed) return compressor->Revert();
  // Reset and Write of the earlier content, resumed from the recompression;
  // when deferred, carried out by whatever next needs the compressor.
  const common::ByteView prefix = common::ByteView(payloadCopy).first(prevLen);
  if (deferred && deferRestores && compressor->DeferRestorePrefix(prefix)) return {};
  auto w = compressor->RestorePrefix(prefix);
  if (!w) return restoreFailed(w.error());
  return {};
}

Error BlobMaker::finishRestore() const {
  if (!compressor->RestorePending()) return restoreError;
  auto w = compressor->FinishRestore();
  if (!w) {
    restoreError = Error::wrap(kFullRevertPrefix, restoreFailed(w.error()));
  }
  return restoreError;
}

const lzss::Compressor& BlobMaker::Compressor() const {
  (void)finishRestore();  // a failure waits for the next Write
  return *compressor;
}

common::Error BlobMaker::SetRecoveryThreads(int n) {
  if (auto e = senders.SetThreads(n)) return e;
  lzss::ParallelFor parallel;
  if (n > 1) {
    parallel.threads = n;
    parallel.run = [this](size_t count, const std::function<void(size_t)>& job) { senders.Run(count, job); };
  }
  compressor->SetParallel(std::move(parallel));
  return {};
}

std::optional<common::Result<bool>> BlobMaker::refuseBySize(common::ByteView rlpBlock, size_t prevLen) {
  const auto bounds = BoundPayloadSize(rlpBlock);
  if (!bounds) return std::nullopt;
  const auto before = static_cast<int64_t>(prevLen);
  // The compressor refuses input past its bound, whatever the block holds.
  if (before + bounds->floor > lzss::kMaxInputSize) {
    return Error::wrap(
        "when writing block to compressor: ",
        common::errorf(common::ErrorCode::BlockTooLarge, "input size must be <= {}", lzss::kMaxInputSize));
  }
  // Full by content: the header only grows with a block, and the payload
  // cannot pass the compressor's bound, which would be an error instead.
  const int64_t content = header.ByteSize() + before + bounds->floor;
  if (content > maxUncompressedSize && before + bounds->ceiling <= lzss::kMaxInputSize) {
    refusal = {before == 0, true, true, content};
    return false;
  }
  return std::nullopt;
}

common::Error BlobMaker::preparePayload(common::ByteView rlpBlock) {
  auto block = ethereum::DecodeBlockRlp(rlpBlock);
  if (!block) {
    return Error::wrap("when decoding input RLP block: ", block.error()).orCode(common::ErrorCode::InvalidBlock);
  }
  // The reader's scanner refuses larger blocks, so such a blob could never be
  // read back (and would fail its own check): refuse the block up front.
  if (block->Transactions.size() > kMaxTxsPerBlock) {
    return common::errorf(common::ErrorCode::BlockTooLarge,
                          "block has {} transactions, more than the {} a blob block can hold",
                          block->Transactions.size(), kMaxTxsPerBlock);
  }
  blockPayload.clear();
  RecoverSenders(block->Transactions, senderCache, &senders, recovered);
  if (auto e = EncodeBlockWithSenders(*block, recovered, blockPayload)) {
    return Error::wrap("when re-encoding block for compression: ", e).orCode(common::ErrorCode::InvalidBlock);
  }
  return {};
}

common::Result<bool> BlobMaker::Write(common::ByteView rlpBlock, bool forceReset) {
  // The restore of an earlier refusal, when put off, comes first; its
  // failure (the maker's state after a failed restore) is this Write's.
  if (Error e = finishRestore()) {
    restoreError = {};
    return e;
  }
  const size_t prevLen = static_cast<size_t>(compressor->Written());
  refusal = {};

  const bool reuse = payloadKept && std::equal(rlpBlock.begin(), rlpBlock.end(), payloadRlp.begin(), payloadRlp.end());
  payloadKept = false;
  if (!reuse) {
    // Size bounds the encoding already proves come first: a block refused by
    // them is never decoded and none of its senders is recovered.
    if (auto early = refuseBySize(rlpBlock, prevLen)) return *std::move(early);
    if (auto e = preparePayload(rlpBlock)) return e;
  }
  // Kept for a later Write of the same block when this one is refused or
  // only probed.
  const auto keep = [&] {
    payloadRlp.assign(rlpBlock.begin(), rlpBlock.end());
    payloadKept = true;
  };
  const auto blockLen = static_cast<int64_t>(blockPayload.size());
  if (blockLen > Limit && warningSink) {
    // The message runs its pieces together ("...sanityblock size123Limit100")
    // on purpose: log readers match this exact text, so it is kept as it is.
    warningSink(fmt::format("{}{}{}{}{}",
                            "block size is larger than the blob Limit. This should be checked by the coordinator, "
                            "keeping the log for sanity",
                            "block size", blockLen, "Limit", Limit));
  }

  // The content cap needs no compression: the header with this block and the
  // content after it are known now. A block the compressor would refuse (its
  // input limit), or a header that does not write, takes the path below and
  // its error.
  if (prevLen + blockPayload.size() <= static_cast<size_t>(lzss::kMaxInputSize)) {
    header.addBlock(blockLen);
    buf.clear();
    common::VectorWriter capWriter(buf);
    const auto [n, e] = header.WriteTo(capWriter);
    header.removeLastBlock();
    const int64_t content = static_cast<int64_t>(buf.size() + prevLen) + blockLen;
    if (!e && content > maxUncompressedSize) {
      refusal = {prevLen == 0, true, false, content};
      keep();
      return false;
    }
  }

  // From here on every way out that does not keep the block undoes it with
  // undoBlock: the header entry once added, the compressor by Revert or,
  // after a recompression, by restoring the content before the block.
  bool headerAdded = false;
  bool recompressed = false;
  const auto undo = [&](bool deferred = false) { return undoBlock(prevLen, headerAdded, recompressed, deferred); };

  if (auto w = compressor->Write(blockPayload); !w) {
    if (auto re = undo()) {
      return Error::withCauses(fmt::format("when reverting compressor because writing failed: {}\noriginal error: {}",
                                           re.text(), w.error().text()),
                               {re, w.error()});
    }
    return Error::wrap("when writing block to compressor: ", w.error());
  }

  header.addBlock(blockLen);
  headerAdded = true;
  buf.clear();
  common::VectorWriter bufWriter(buf);
  if (auto [n, e] = header.WriteTo(bufWriter); e) {
    (void)undo();  // keeps the content in step with the header
    return Error::wrap("when writing header to buffer: ", e);
  }

  const int64_t content = static_cast<int64_t>(buf.size()) + compressor->Written();
  if (content > maxUncompressedSize) {
    if (auto e = undo()) {
      return Error::wrap("when reverting compressor because uncompressed blob is > maxUncompressedSize: ", e);
    }
    refusal = {prevLen == 0, true, false, content};
    keep();
    return false;
  }

  if (!fits(compressor->Len())) {
    // The incremental stream is too long: recompress everything in one pass.
    recompressed = true;
    const common::ByteView payload = compressor->WrittenBytes();
    // When the compressor's records give the one-pass length and neither it
    // nor the raw form (taken when shorter) fits, the blob is full: the
    // recompression is needed only by the restore, and both wait until the
    // compressor is needed again.
    if (const auto len = deferRestores ? compressor->RecompressedLen() : std::nullopt) {
      const int64_t raw = static_cast<int64_t>(payload.size() + lzss::kHeaderSize);
      const int64_t after = *len > raw ? raw : *len;
      if (!fits(*len) && !fits(after) && compressor->DeferRecompressAndRestore(payload.first(prevLen))) {
        header.removeLastBlock();
        refusal = {prevLen == 0, false, false, packedBlobSize(after)};
        keep();
        return false;
      }
    }
    payloadCopy.assign(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(prevLen));
    // Reset and one Write of all content, with the index already built.
    if (auto w = compressor->Recompress(); !w) {
      const Error e = Error::wrap("when recompressing the blob: ", w.error());
      if (auto re = undo()) {
        return Error::withCauses(fmt::format("{}\n\tto recover from write failure: {}", re.text(), e.text()), {re, e});
      }
      return e;
    }
    bool ok = fits(compressor->Len());
    if (!ok && compressor->ConsiderBypassing()) ok = fits(compressor->Len());
    if (!ok) {
      const int64_t needed = packedBlobSize(compressor->Len());
      // Most hosts Reset after "full": the restore is put off until the
      // compressor is needed again.
      if (auto re = undo(true)) {
        return Error::wrap(kFullRevertPrefix, re);
      }
      refusal = {prevLen == 0, false, false, needed};
      keep();
      return false;
    }
  }

  if (forceReset) {
    if (auto re = undo()) {
      return Error::withCauses(re.text() + "\nreverting because forceReset == true even though the blob isn't full",
                               {re});
    }
    keep();
    return true;
  }

  packBuffer.clear();
  const common::ByteView stream = compressor->Bytes();
  auto n = packing::PackAlign(packBuffer, buf, kBlobPackingSize, packing::WithAdditionalInput({stream}));
  if (!n || *n > kBlobAreaSize) {
    Error e = Error::wrap("when packing blob: ", n ? Error("packed blob larger than the blob area") : n.error());
    if (auto re = undo()) {
      e = Error::withCauses(fmt::format("{}\n\twhen attempting to recover from: {}", re.text(), e.text()), {re, e});
    }
    return Error::wrap("when packing blob: ", e);
  }
  currentBlobLength = *n;
  std::memcpy(currentBlob->data(), packBuffer.data(), static_cast<size_t>(*n));
  return true;
}

void BlobMaker::Reset() {
  restoreError = {};
  header.resetTable();
  currentBlobLength = 0;
  buf.clear();
  packBuffer.clear();
  compressor->Reset();
  header.sealBatch();
}

common::Result<common::ByteView> BlobMaker::Bytes() {
  if (currentBlobLength == 0) return common::ByteView{};
  const common::ByteView blob(currentBlob->data(), static_cast<size_t>(currentBlobLength));
  auto resp = DecompressBlob(blob, dictStore, common::Flavor::Squeezer);
  if (!resp) {
    return Error::withCauses(fmt::format("invalid blob: {}\nheader: {}\nbm.currentBlobLength: {}\nbm.currentBlob: {}\n",
                                         resp.error().text(), header.String(), currentBlobLength, common::toHex(blob)),
                             {resp.error()})
        .withCode(common::ErrorCode::Internal);
  }
  if (!resp->Header.Equals(header)) return Error(common::ErrorCode::Internal, "invalid blob: header mismatch");
  // The content before a refused block, also while its restore is put off.
  const common::ByteView written = compressor->WrittenBytes().first(static_cast<size_t>(compressor->RestoredWritten()));
  if (!std::equal(resp->RawPayload.begin(), resp->RawPayload.end(), written.begin(), written.end())) {
    return common::errorf(common::ErrorCode::Internal, "invalid blob: body mismatch expected {}, got {}",
                          common::toHex(resp->RawPayload), common::toHex(written));
  }
  return blob;
}

}  // namespace blob::v1
