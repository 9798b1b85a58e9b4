// SPDX-License-Identifier: Apache-2.0
#include "blob_info.hpp"

#include <fmt/format.h>

#include "blob/dispatch.hpp"
#include "blob/v0/blob.hpp"
#include "blob/v1/blob_maker.hpp"
#include "blob/v1/header.hpp"
#include "common/hex.hpp"
#include "lzss/stream.hpp"
#include "packing/packing.hpp"

namespace blobtool {

namespace {

// Unpacks a blob and parses its header into a BlobHead, without decompressing the content.
// readBlobHead picks the reader by version, each with its own unpacking and header type.
// checkDictionary then uses the checksum and version found there to look for a matching
// dictionary.
common::Result<BlobHead> readV1(common::ByteView blob) {
  auto unpacked = packing::UnpackAlign(blob, blob::v1::kBlobPackingSize, false);
  if (!unpacked) return unpacked.error();
  blob::v1::Header h;
  common::ByteReader r(*unpacked);
  auto [headerLen, err] = h.ReadFrom(r);
  if (err) return common::Error::wrap("failed to read blob header: ", err);
  BlobHead out;
  out.version = 1;
  out.dictChecksum = h.DictChecksum;
  out.headerSize = headerLen;
  // Counts everything unpacked, the header included.
  out.unpackedSize = static_cast<int64_t>(unpacked->size());
  out.batchSizes = h.BatchSizes;
  lzss::Header sh;
  // The stream header is read from where h.ReadFrom left r, so this must come after it. A failure
  // here isn't an error: rawStream just keeps its default.
  if (!sh.ReadFrom(r).err) out.rawStream = sh.NoCompression;
  return out;
}

// Sets the table flag, which readV1 leaves alone, and leaves batchSizes and rawStream at their
// defaults.
common::Result<BlobHead> readV0(common::ByteView blob) {
  auto payload = blob::v0::UnpackAlign(blob);
  if (!payload) return payload.error();
  blob::v0::Header h;
  common::ByteReader r(*payload);
  auto rc = h.ReadFrom(r);
  if (rc.err) return common::Error::wrap("failed to read blob header: ", rc.err);
  BlobHead out;
  out.version = 0;
  out.dictChecksum = h.DictChecksum;
  out.headerSize = rc.n;
  out.unpackedSize = static_cast<int64_t>(payload->size());
  out.v0Table = h.table;
  return out;
}

}  // namespace

common::Result<BlobHead> readBlobHead(common::ByteView blob) {
  // Any version other than 1 takes the v0 path, so unrecognised input is reported through readV0's
  // errors.
  return blob::GetVersion(blob) == 1 ? readV1(blob) : readV0(blob);
}

common::Error checkDictionary(const BlobHead& head, const dictionary::Store& store, const std::string& name,
                              const std::string& dicts) {
  // An empty Error means a dictionary was found; name and dicts serve only the message.
  if (store.Get(head.dictChecksum, head.version, common::Flavor::Expander)) return {};
  return common::errorf("{}: none of the dictionaries given ({}) has the checksum {} this v{} blob was made with", name,
                        dicts, common::toHex(head.dictChecksum), head.version);
}

}  // namespace blobtool
