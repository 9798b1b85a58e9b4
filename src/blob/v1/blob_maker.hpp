// SPDX-License-Identifier: Apache-2.0
// BlobMaker: fills one v1 blob at a time under a byte limit.
//
// For each block the maker re-encodes it into its payload, appends the payload
// to an LZSS compressor primed with the dictionary (back references reach the
// dictionary and every earlier block), adds its length to the header, and asks
// whether header + stream, packed into 254-bit words with a terminal byte,
// still fit under Limit. The fit test only adds lengths; packing happens once
// per accepted block. When the incremental stream no longer fits, the whole
// content is recompressed in one pass (a one-pass parse is never longer), and
// failing that the raw (bypassed) stream form is tried. A block that still
// does not fit is undone: header, content and blob stay as before the call.
// The recompression reuses the compressor's input index, and undoing it
// resumes the recompressed stream where it stops depending on the block
// (lzss::Compressor::Recompress / RestorePrefix), so a refusal costs one
// parse of the content, not two. After a "full" answer that resumption waits
// until the compressor is needed again (the next Write, or Compressor()):
// a host that Resets after "full" never pays for it, and Bytes reads the
// content before the refused block meanwhile. When the compressor can tell
// the recompressed length from its records (Compressor::RecompressedLen) and
// neither that nor the raw form fits, the recompression itself waits too.
//
// Senders: each transaction's sender is taken from a cache shared with the
// estimates or recovered, on the calling thread or, after
// SetRecoveryThreads(n > 1), on a pool of n - 1 workers (senders.hpp). A
// refused or probed block keeps its payload with its RLP, so writing the same
// bytes again (into the next blob, or after CanWrite) reuses it.
//
// Bytes() decompresses the blob it hands out and checks that header and
// content read back exactly; a blob that fails the check is never handed out.
//
// Memory: the compressor's buffers (a 4 MiB stream reserve, the input index
// sized to the content and grown when needed), a 1 MiB blob area and scratch
// buffers reserved once; steady-state writes allocate little.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "blob/v1/header.hpp"
#include "blob/v1/senders.hpp"
#include "common/error.hpp"
#include "common/io.hpp"
#include "dictionary/store.hpp"
#include "lzss/compressor.hpp"

namespace blob::v1 {

// Cap on header bytes plus uncompressed payload of one blob.
inline constexpr int64_t maxUncompressedSize = 780000;
// Size of the area that holds the last packed blob.
inline constexpr int64_t kBlobAreaSize = 1 << 20;
// Data bits per 32-byte word of a packed blob.
inline constexpr int kBlobPackingSize = 254;

// The smallest limit NewBlobMaker accepts: the packed size of the smallest
// blob that can hold a block (64 bytes).
[[nodiscard]] int64_t MinBlobLimit() noexcept;

// Receives the maker's one warning (a block payload larger than Limit; see
// Write). A maker has none unless its owner sets one, so it never prints.
using WarningSink = std::function<void(std::string_view)>;

// Why the last Write answered "full".
struct Refusal {
  bool emptyBlob = false;  // the blob held no block: no blob of this limit takes this one
  bool byContent = false;  // the content cap refused it (size is content bytes), else the fit test (packed bytes)
  bool atLeast = false;    // size is a lower bound: the block was refused before it was encoded
  int64_t size = 0;        // what the blob would have needed
};

struct WorstBlockEstimate {
  bool expandingBlock = false;  // stored uncompressed would be shorter
  int64_t size = 0;             // packed bytes
};

class BlobMaker {
 public:
  // Reads the dictionary file, augments it with the reserved bytes, records
  // its checksum and builds the compressor. The first error comes back as is.
  // Refused up front: a dataLimit below MinBlobLimit(), and a dictionary file
  // longer than the compressor accepts ("dict size must be <= 4194304"),
  // which is not read beyond that size.
  static common::Result<std::unique_ptr<BlobMaker>> NewBlobMaker(int64_t dataLimit, const std::string& dictPath);
  // The same over dictionary bytes the caller already holds (copied).
  static common::Result<std::unique_ptr<BlobMaker>> NewBlobMakerFromDict(int64_t dataLimit, common::ByteView dict);

  // Adds one RLP-encoded block. true: the block is in the blob. false without
  // error: the blob is full and unchanged (LastRefusal says why). With
  // forceReset the answer is the same but the block is never kept. Size
  // bounds that the block's RLP framing proves are checked before it is
  // decoded or any sender recovered (BoundPayloadSize): such a block gets the
  // same answer as on the full path, without the warning.
  common::Result<bool> Write(common::ByteView rlpBlock, bool forceReset);
  [[nodiscard]] const Refusal& LastRefusal() const noexcept { return refusal; }
  void SetWarningSink(WarningSink sink) { warningSink = std::move(sink); }

  void Reset();
  // Sender recovery on n threads in all (1..64; 1, the default, starts none).
  // With n > 1 the compressor's Write also searches references on them.
  common::Error SetRecoveryThreads(int n);
  int RecoveryThreads() const noexcept { return senders.Threads(); }
  void StartNewBatch() { header.sealBatch(); }
  int64_t Len() const noexcept { return currentBlobLength; }
  // Bytes of block payload in the blob (the compressor's input, without a
  // refused block whose restore is put off).
  [[nodiscard]] int64_t ContentLen() const noexcept { return compressor->RestoredWritten(); }
  // The packed blob after its read-back check; a failed check returns its error.
  common::Result<common::ByteView> Bytes();

  // Size estimates: each input compressed on its own against the dictionary.
  // They change nothing and may run concurrently with Write and Reset.
  common::Result<WorstBlockEstimate> WorstCompressedBlockSize(common::ByteView rlpBlock) const;
  common::Result<int64_t> WorstCompressedTxSize(common::ByteView rlpTx) const;
  common::Result<int64_t> RawCompressedSize(common::ByteView data) const;

  const v1::Header& CurrentHeader() const noexcept { return header; }
  common::ByteView Dict() const noexcept { return dict; }
  // The compressor, with any restore of a refusal carried out.
  const lzss::Compressor& Compressor() const;
  // Whether a refusal's restore may wait for the next use of the compressor
  // (the default; off, it runs inside the refusing Write). Answers, blobs
  // and compressor state are the same either way.
  void SetDeferredRestores(bool on) noexcept { deferRestores = on; }
  // Whether the last refusal's restore is still put off.
  [[nodiscard]] bool RestorePending() const noexcept { return compressor->RestorePending(); }
  // Whether the recompression waits with it (the compressor told the
  // recompressed length without writing the stream).
  [[nodiscard]] bool RecompressionPending() const noexcept { return compressor->RecompressPending(); }

  const int64_t Limit;

 private:
  friend struct BlobMakerTestAccess;  // lets tests damage the blob area
  explicit BlobMaker(int64_t limit);

  // The fit test: header plus stream, packed with a terminal symbol.
  [[nodiscard]] int64_t packedBlobSize(int64_t streamLen) const noexcept;
  [[nodiscard]] bool fits(int64_t streamLen) const noexcept;
  // Write's answer when the block's size bounds decide it, else nothing.
  std::optional<common::Result<bool>> refuseBySize(common::ByteView rlpBlock, size_t prevLen);
  // Decodes the block and encodes its payload into blockPayload.
  common::Error preparePayload(common::ByteView rlpBlock);
  // Undoes what Write did for the block being added: the header entry (when
  // added), then the compressor (Revert, or after a recompression the
  // content before the block, prevLen bytes).
  // With deferred (the "full" answer), a restore may be put off.
  common::Error undoBlock(size_t prevLen, bool headerAdded, bool recompressed, bool deferred);
  // Carries out a put-off restore; its error stays until Write or Reset.
  common::Error finishRestore() const;

  std::unique_ptr<lzss::Compressor> compressor;
  common::Bytes dict;  // augmented
  dictionary::Store dictStore;
  v1::Header header;
  std::unique_ptr<std::array<uint8_t, kBlobAreaSize>> currentBlob;
  int64_t currentBlobLength = 0;
  common::Bytes buf;          // block payload, then header bytes
  common::Bytes packBuffer;   // packed blob before it is kept
  common::Bytes payloadCopy;  // content before the block, while recompressing
  // The last block's payload. A block that was refused or only probed stays
  // here with its RLP, so writing the same bytes again skips decoding and
  // sender recovery.
  common::Bytes blockPayload;
  common::Bytes payloadRlp;
  bool payloadKept = false;
  bool deferRestores = true;
  mutable common::Error restoreError;
  Refusal refusal;
  WarningSink warningSink;
  mutable SenderPool senders;  // one run at a time, from Write or a block estimate
  std::vector<RecoveredSender> recovered;
  // Senders recovered by Writes and estimates, for both (guarded inside).
  mutable SenderCache senderCache;
};

}  // namespace blob::v1
