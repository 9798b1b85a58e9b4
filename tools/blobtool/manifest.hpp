// SPDX-License-Identifier: Apache-2.0
// manifest.json: the list of the blobs a compress run wrote into its folder.
//
//   {"format": "blobtool-manifest", "formatVersion": 1, "tool": "blobtool X.Y.Z",
//    "complete": true, "limit": 131072, "padded": false,
//    "blobs": [{"file": "blob-000.bin", "size": ..., "sha256": "<hex>",
//               "fullness": 0.97, "dictChecksum": "<hex>",
//               "blocks": [{"number": ..., "hash": "0x...", "transactions": ...,
//                           "rlpSize": ..., "batch": 0}, ...]}, ...]}
//
// The writer rewrites the manifest (whole, by rename) after every blob, so at
// any moment it lists exactly the blobs in the folder that are complete;
// "complete" turns true when the run ended without error or interrupt.
// fullness is the packed blob's share of the limit (padding not counted).
//
// A v1 blob carries no checksum of its content, so a flipped bit in its body
// can decode to other blocks without any error; the SHA-256 of each file is
// what lets a reader catch that.
#pragma once

#include <string>
#include <vector>

#include "blob_fill.hpp"
#include "common/error.hpp"
#include "common/io.hpp"
#include "json.hpp"

namespace blobtool {

inline constexpr const char* kManifestName = "manifest.json";

class ManifestWriter {
 public:
  // Makes the folder if needed. A folder that already holds blob-*.bin files
  // or a manifest is refused, unless force: then they are removed first.
  [[nodiscard]] static common::Result<ManifestWriter> Open(const std::string& dir, bool force, int64_t limit,
                                                           bool padded);

  // Writes the blob as DIR/blob-NNN.bin, then the manifest listing it.
  [[nodiscard]] common::Error add(const FilledBlob& blob);
  // Writes the manifest a last time, with "complete" set as given.
  [[nodiscard]] common::Error finish(bool complete);
  [[nodiscard]] std::string path() const { return dir_ + "/" + kManifestName; }

 private:
  ManifestWriter(std::string dir, int64_t limit, bool padded);
  [[nodiscard]] common::Error write(bool complete);

  std::string dir_;
  int64_t limit_;
  bool padded_;
  Json blobs_ = Json::array();
};

struct ManifestEntry {
  std::string file;  // a plain file name inside the folder
  std::string sha256;
  int64_t size = 0;
};

// The blobs DIR/manifest.json lists, in order. Every file name must be a
// plain name in the folder: a manifest cannot point elsewhere.
[[nodiscard]] common::Result<std::vector<ManifestEntry>> readManifest(const std::string& dir);

// Checks blob against the size and SHA-256 a manifest gave (nothing to check
// when sha256 is empty).
[[nodiscard]] common::Error checkManifestEntry(const std::string& name, common::ByteView blob,
                                               const std::string& sha256, int64_t size);

}  // namespace blobtool
