// SPDX-License-Identifier: Apache-2.0
// Version dispatch of the decompressor: blob bytes -> RLP list of blocks.
//
// A v1 blob is packed into 254-bit words whose top two bits are zero, and its
// header opens with the version word FF FF, so it starts with two zero bits
// and sixteen one bits: bytes 3F FF and a third byte of at least C0. Every
// other blob is taken as the legacy v0 format.
//
// The result is an RLP list whose i-th item is a byte string holding the
// standard RLP encoding of block i, rebuilt from the blob's payload with each
// transaction's sender in R. Nothing is returned unless every block decodes.
//
// Two ways produce the same bytes and the same errors:
//   - DecompressBlobPlain decodes each payload into records
//     (DecodedBlockData), rebuilds them with ToStd and encodes the block;
//   - DecompressBlob with a Workspace writes each v1 block's encoding
//     straight into the output from views of the payload
//     (blob/rebuild/std_block.hpp) and falls back to the record path for a
//     block whose transactions are not all of the copyable form, and for v0
//     blobs. Its buffers live in the Workspace and are reused from call to
//     call, so a reader that keeps one Workspace allocates nothing once its
//     buffers have grown to its largest blob.
//
// The in-place writer works in two passes: every block is viewed (or
// decoded the long way) and measured first, so any error comes before a
// single output byte; then the list is written, with every length known, to
// the caller's buffer when it fits there (DecompressBlobTo) or to the
// Workspace. The view reads each v1 block while the content is being cut
// into blocks (v1::BlockReader), so a block it takes is not scanned first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "blob/rebuild/std_block.hpp"
#include "blob/v1/decompress.hpp"
#include "common/error.hpp"
#include "common/io.hpp"
#include "dictionary/store.hpp"

namespace blob {

// 1 for a v1 blob, 0 for anything else.
[[nodiscard]] uint16_t GetVersion(common::ByteView blob) noexcept;

// The buffers of one reader: the unpacked blob, its decoded content, the
// block views, the blocks encoded by the record path and the output. Used by
// one thread at a time; separate Workspaces share nothing.
class Workspace {
 public:
  Workspace() = default;
  Workspace(Workspace&&) noexcept = default;
  Workspace& operator=(Workspace&&) noexcept = default;
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

 private:
  friend struct WorkspaceAccess;
  // One item of the output list: a block view (index into blocks_) or a
  // block encoded by the record path (offset into plain_), and the length of
  // the block's encoding.
  struct Item {
    bool viewed = false;
    size_t at = 0;
    size_t len = 0;
  };
  v1::DecompressBuffers v1_;
  std::vector<rebuild::BlockView> blocks_;  // only grows; the first ones are in use
  std::vector<Item> items_;
  common::Bytes plain_;
  common::Bytes out_;  // storage; only its first bytes are the result
};

// The result is a view into ws, valid until the next call with ws.
common::Result<common::ByteView> DecompressBlob(common::ByteView blob, const dictionary::Store& dictStore,
                                                Workspace& ws);

// Where DecompressBlobTo put its result.
struct Placed {
  size_t Size = 0;        // the result's length
  bool InDest = false;    // written to the start of dest (it fitted)
  common::ByteView View;  // else: the result, a view into ws valid until its next use
};

// The same decoding, with the result written straight to dest when it is at
// most dest.size() bytes long; a longer one stays in ws and dest is not
// touched. dest is written only once every block has decoded, so a failure
// leaves it as it was. dest may be empty.
common::Result<Placed> DecompressBlobTo(common::ByteView blob, const dictionary::Store& dictStore, Workspace& ws,
                                        std::span<uint8_t> dest);

// The same with a Workspace of its own, result copied.
common::Result<common::Bytes> DecompressBlob(common::ByteView blob, const dictionary::Store& dictStore);

// The record-building path (see above); the reference the in-place writer is
// held to.
common::Result<common::Bytes> DecompressBlobPlain(common::ByteView blob, const dictionary::Store& dictStore);

}  // namespace blob
