// SPDX-License-Identifier: Apache-2.0
// Blobs in the forms people hold them: the raw bytes, hex text, or the
// beacon API's blob sidecar JSON.
//
// What a file holds is told by its first byte that is not ASCII white space:
//   '{'        a blob sidecar document, {"data": [{"index": "0", "blob":
//              "0x..."}, ...]} as GET /eth/v1/beacon/blob_sidecars/{id}
//              answers (a bare list of such entries is not accepted): every
//              entry's blob, in the order listed;
//   "0x"/"0X"  one blob as hex digits (upper or lower case, an even number),
//              with white space allowed only around it;
//   anything   the raw blob, byte for byte (a raw v1 blob opens with 3F, a
//   else       v0 blob with 00).
#pragma once

#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/io.hpp"

namespace blobtool {

struct HeldBlob {
  std::string name;  // the file's name, and for a sidecar entry "<name>[<index>]"
  common::Bytes bytes;
};

// The blobs that data, read from the file called name, holds. Errors name
// the file: "<name>: invalid hex blob: <reason>", "<name>: not a blob
// sidecar: <reason>".
[[nodiscard]] common::Result<std::vector<HeldBlob>> heldBlobs(common::Bytes data, const std::string& name);

}  // namespace blobtool
