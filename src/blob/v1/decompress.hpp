// SPDX-License-Identifier: Apache-2.0
// v1 blob decompression: packed blob -> header, content, block payloads.
//
//   1. unpack the 254-bit words (terminal symbol expected)
//   2. read the header from the front of the unpacked bytes
//   3. find the dictionary by the header's checksum (blob version 1)
//   4. LZSS-decode the rest against it: the content, all payloads back to back
//   5. cut the content into batches by the header's sizes, and each batch into
//      block payloads with the scanner; a batch must end exactly on a block
//
// No transaction is decoded here. The block payloads are views into the
// response's RawPayload, so the response is move-only: moving keeps the
// views valid, a copy would not.
#pragma once

#include <vector>

#include "blob/v1/header.hpp"
#include "common/error.hpp"
#include "common/flavor.hpp"
#include "common/io.hpp"
#include "dictionary/store.hpp"

namespace blob::v1 {

struct BlobDecompressionResponse {
  v1::Header Header;                     // every batch sealed
  std::vector<common::ByteView> Blocks;  // views into RawPayload, in blob order
  common::Bytes RawPayload;              // the decoded LZSS stream
  common::ByteView Dict;                 // the store's copy of the dictionary

  BlobDecompressionResponse() = default;
  BlobDecompressionResponse(BlobDecompressionResponse&&) noexcept = default;
  BlobDecompressionResponse& operator=(BlobDecompressionResponse&&) noexcept = default;
  BlobDecompressionResponse(const BlobDecompressionResponse&) = delete;
  BlobDecompressionResponse& operator=(const BlobDecompressionResponse&) = delete;
};

// flavor selects the dictionary lookup's not-found text and the scanner's rules.
common::Result<BlobDecompressionResponse> DecompressBlob(common::ByteView b, const dictionary::Store& dictStore,
                                                         common::Flavor flavor);

// Storage that DecompressBlobInto reuses from blob to blob: the buffers only
// grow, so a reader that decodes many blobs allocates and clears memory only
// while its blobs keep getting larger. One reader (one thread) per value.
struct DecompressBuffers {
  v1::Header Header;                     // of the last blob
  std::vector<common::ByteView> Blocks;  // views into content
  common::Bytes unpacked;                // storage; its size is not the data's
  common::Bytes content;                 // storage; its size is not the data's
};

// A reader of whole block payloads that step 5 offers every block before
// scanning it, so that a caller who reads each payload anyway need not have
// it scanned first. Read gets the content from the block's start to its end
// and returns the block's length when it read the whole block (a block
// whose transaction count is within the scanner's limit and whose every
// list lies within the content: its length is then the scanner's), or 0 for
// the scanner to find the length and any error. Read is called once per
// block, in order; a failure of step 5 after it discards what it read.
class BlockReader {
 public:
  virtual size_t Read(common::ByteView rest) = 0;

 protected:
  BlockReader() = default;
  BlockReader(const BlockReader&) = default;
  BlockReader& operator=(const BlockReader&) = default;
  ~BlockReader() = default;
};

// DecompressBlob on reused storage: the same steps, checks and errors. On
// success bufs.Header and bufs.Blocks describe the blob and the returned view
// is its decoded content (RawPayload); the views stay valid until the next
// call with the same bufs. A reader, when given, is offered every block.
common::Result<common::ByteView> DecompressBlobInto(common::ByteView b, const dictionary::Store& dictStore,
                                                    common::Flavor flavor, DecompressBuffers& bufs,
                                                    BlockReader* reader = nullptr);

}  // namespace blob::v1
