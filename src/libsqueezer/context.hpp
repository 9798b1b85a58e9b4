// SPDX-License-Identifier: Apache-2.0
/*
 * squeezer::Context: one blob maker and the last error of the calls made on it.
 *
 * Both C interfaces of the library run on this class: the prefixed functions
 * (squeezer_new, squeezer_write, ...) give every host handle a Context of its
 * own, and the process-wide functions (Init, Write, ...) keep one Context
 * behind one mutex. The class has no lock: its owner makes sure one thread at
 * a time calls its non-const members.
 *
 * Layout: the maker is held by a shared pointer so that an estimate can keep
 * using the maker it started with while Init replaces it (the process-wide
 * estimates run outside the lock). The maker is absent before a successful
 * Init and after a failed one. Error recording follows one rule per call:
 * Init replaces or clears the last error, Write and Bytes replace it on
 * failure and keep it otherwise, Reset clears it; SetLastError lets a caller
 * record its own checks (bad arguments) and AppendLastError adds a failure
 * to those recorded (the process-wide estimates accumulate theirs). The last
 * error is a bounded common::ErrorLog, so accumulating never grows without
 * bound.
 *
 * Warnings: the maker's one warning goes to the sink the owner set (kept
 * across Init), and nowhere without one. Blocks that fit no blob: with
 * SetRefuseBlocksFittingNoBlob a block that an empty blob refuses is an error
 * ("block does not fit an empty blob: ..."), so that a host never loops on
 * "full"; without it (the process-wide interface) such a block answers "full".
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "blob/v1/blob_maker.hpp"
#include "common/error.hpp"
#include "common/error_log.hpp"
#include "common/io.hpp"

namespace squeezer {

// The three size estimates.
enum class Estimate { WorstBlock, WorstTx, Raw };

class Context {
 public:
  // Replaces the maker with one over the dictionary file (Init) or over
  // dictionary bytes the caller holds. On failure there is no maker; either
  // way the last error becomes the outcome (cleared on success).
  common::Error Init(int64_t dataLimit, const std::string& dictPath);
  common::Error InitFromDictionary(int64_t dataLimit, common::ByteView dict);

  [[nodiscard]] bool HasMaker() const noexcept { return maker_ != nullptr; }

  // The maker's Write (forceReset for CanWrite): true added / would fit, false
  // full with nothing changed. Without a maker it fails with NotInitialised().
  common::Result<bool> Write(common::ByteView rlpBlock, bool forceReset);

  // Where the maker's warning goes (nowhere by default); kept across Init.
  void SetWarningSink(blob::v1::WarningSink sink);
  // A block that an empty blob refuses fails Write instead of answering full.
  void SetRefuseBlocksFittingNoBlob(bool on) noexcept { refuseFittingNoBlob_ = on; }

  // Empty blob, same dictionary and limit; clears the last error.
  void Reset();
  void StartNewBatch();
  // Sender recovery of later Writes on n threads in all (1..64; 1 starts
  // none). A failure is recorded as the last error.
  common::Error SetRecoveryThreads(int n);
  [[nodiscard]] int64_t Len() const noexcept { return maker_ ? maker_->Len() : 0; }

  // The packed blob after its read-back check (a view into the maker's blob
  // area, valid until the next Write, Reset or Init).
  common::Result<common::ByteView> Bytes();

  // The maker an estimate may run on without holding the owner's lock.
  [[nodiscard]] std::shared_ptr<const blob::v1::BlobMaker> Maker() const noexcept { return maker_; }

  // The recorded failures as one error (empty when none).
  [[nodiscard]] common::Error LastError() const { return lastError_.error(); }
  // Its text, or NULL when none; valid until the next non-const call.
  [[nodiscard]] const char* LastErrorText() const;
  void SetLastError(const common::Error& e) { lastError_.replace(e); }
  void AppendLastError(const common::Error& e) { lastError_.append(e); }

 private:
  common::Error adopt(common::Result<std::unique_ptr<blob::v1::BlobMaker>> made);

  std::shared_ptr<blob::v1::BlobMaker> maker_;
  blob::v1::WarningSink warningSink_;
  bool refuseFittingNoBlob_ = false;
  common::ErrorLog lastError_;
  mutable common::Error shown_;  // what LastErrorText points into
};

// One estimate on a maker. It reads only what is fixed once the maker exists
// and the compressor's atomic flag, so it may run beside Write and Reset.
[[nodiscard]] common::Result<int64_t> RunEstimate(const blob::v1::BlobMaker& maker, Estimate kind,
                                                  common::ByteView input);

// The error for a block that no blob of the maker's limit can take, from the
// maker's last refusal.
[[nodiscard]] common::Error FitsNoBlob(const blob::v1::Refusal& r, int64_t limit);

// "squeezer is not initialised: call Init first"
[[nodiscard]] const common::Error& NotInitialised();

}  // namespace squeezer
