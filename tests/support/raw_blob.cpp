// SPDX-License-Identifier: Apache-2.0
#include "support/raw_blob.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "blob/v1/header.hpp"
#include "packing/packing.hpp"

namespace testsupport {

// Serialises a v1 header and packs it together with a hand-built stored stream, bypassing the
// compressor. Both checks are non-fatal EXPECTs, so a blob is returned even after one fails.
common::Bytes rawStreamBlob(const common::Hash32& dictChecksum, const std::vector<int64_t>& batches,
                            const common::Bytes& content) {
  blob::v1::Header h;
  std::copy(dictChecksum.begin(), dictChecksum.end(), h.DictChecksum.begin());
  h.BatchSizes = batches;
  common::Bytes head;
  common::VectorWriter w(head);
  EXPECT_FALSE(h.WriteTo(w).err);
  // Stream header of a stored (uncompressed) stream.
  common::Bytes stream = {0x00, 0x01, 0x01};
  // The content follows the three stream header bytes verbatim, so 5 bytes of content give an
  // 8-byte stream.
  stream.insert(stream.end(), content.begin(), content.end());
  common::Bytes out;
  EXPECT_TRUE(packing::PackAlign(out, head, 254, packing::WithAdditionalInput({common::ByteView(stream)})).ok());
  return out;
}

}  // namespace testsupport
