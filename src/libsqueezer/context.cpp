// SPDX-License-Identifier: Apache-2.0
#include "libsqueezer/context.hpp"

#include <utility>

namespace squeezer {

// Drives one blob maker and turns the outcome of its calls into the recorded last error. Both Init
// forms pass through adopt, which installs the new maker or leaves none. Without a maker, Write,
// Bytes and SetRecoveryThreads fail with the shared error below, while Reset and StartNewBatch
// skip the maker step.
const common::Error& NotInitialised() {
  static const common::Error e(common::ErrorCode::InvalidArgument, "squeezer is not initialised: call Init first");
  return e;
}

common::Error Context::adopt(common::Result<std::unique_ptr<blob::v1::BlobMaker>> made) {
  if (!made) {
    maker_.reset();
    lastError_.replace(made.error());
    return made.error();
  }
  maker_ = std::shared_ptr<blob::v1::BlobMaker>(std::move(made).value());
  // A new maker does not know the sink kept here, so it is handed over on every adoption.
  maker_->SetWarningSink(warningSink_);
  lastError_.clear();
  return {};
}

common::Error Context::Init(int64_t dataLimit, const std::string& dictPath) {
  return adopt(blob::v1::BlobMaker::NewBlobMaker(dataLimit, dictPath));
}

common::Error Context::InitFromDictionary(int64_t dataLimit, common::ByteView dict) {
  return adopt(blob::v1::BlobMaker::NewBlobMakerFromDict(dataLimit, dict));
}

common::Result<bool> Context::Write(common::ByteView rlpBlock, bool forceReset) {
  if (!maker_) {
    lastError_.replace(NotInitialised());
    return NotInitialised();
  }
  auto r = maker_->Write(rlpBlock, forceReset);
  // The refusal is read only after Write answered false. If an empty blob would refuse the block
  // too, "full" becomes an error, and this comes before the recording below so that the new error
  // is logged as well.
  if (r && !*r && refuseFittingNoBlob_ && maker_->LastRefusal().emptyBlob) {
    r = FitsNoBlob(maker_->LastRefusal(), maker_->Limit);
  }
  if (!r) lastError_.replace(r.error());
  return r;
}

void Context::SetWarningSink(blob::v1::WarningSink sink) {
  warningSink_ = std::move(sink);
  if (maker_) maker_->SetWarningSink(warningSink_);
}

common::Error FitsNoBlob(const blob::v1::Refusal& r, int64_t limit) {
  if (r.byContent) {
    return common::errorf(
        "block does not fit an empty blob: its content takes {}{} bytes, more than the {} a blob holds",
        r.atLeast ? "at least " : "", r.size, blob::v1::maxUncompressedSize);
  }
  return common::errorf(common::ErrorCode::BlockTooLarge,
                        "block does not fit an empty blob: it needs {} bytes packed, the limit is {}", r.size, limit);
}

void Context::Reset() {
  lastError_.clear();
  if (maker_) maker_->Reset();
}

common::Error Context::SetRecoveryThreads(int n) {
  // The count is not stored here, unlike the warning sink, so a maker adopted later does not
  // receive it.
  common::Error e = maker_ ? maker_->SetRecoveryThreads(n) : NotInitialised();
  if (e) lastError_.replace(e);
  return e;
}

void Context::StartNewBatch() {
  if (maker_) maker_->StartNewBatch();
}

common::Result<common::ByteView> Context::Bytes() {
  if (!maker_) {
    lastError_.replace(NotInitialised());
    return NotInitialised();
  }
  auto blob = maker_->Bytes();
  if (!blob) lastError_.replace(blob.error());
  return blob;
}

const char* Context::LastErrorText() const {
  // Kept in a member so that the returned pointer outlives this call; the next call overwrites it.
  shown_ = lastError_.error();
  return shown_ ? shown_.text().c_str() : nullptr;
}

common::Result<int64_t> RunEstimate(const blob::v1::BlobMaker& maker, Estimate kind, common::ByteView input) {
  switch (kind) {
    case Estimate::WorstBlock: {
      auto r = maker.WorstCompressedBlockSize(input);
      if (!r) return r.error();
      return r->size;  // whether it would be stored uncompressed is not asked
    }
    case Estimate::WorstTx: return maker.WorstCompressedTxSize(input);
    case Estimate::Raw: return maker.RawCompressedSize(input);
  }
  // Reached only by a value outside the three enumerators, such as one cast from an integer.
  return common::Error("unknown estimate");
}

}  // namespace squeezer
