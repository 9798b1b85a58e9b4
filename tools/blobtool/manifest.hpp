// SPDX-License-Identifier: Apache-2.0
// manifest.json: the list of the blobs a compress run wrote into its folder.
//
//   {"format": "blobtool-manifest", "formatVersion": 1, "tool": "blobtool X.Y.Z",
//    "complete": true, "limit": 131072, "padded": false,
//    "blobs": [{"file": "blob-000.bin", "size": ..., "sha256": "<hex>",
//               (a unit of K blobs instead: "unit": [{"file": "blob-000-0.bin",
//                "size": 131072, "sha256": "<hex>"}, ... K files in order]),
//               "fullness": 0.97, "dictChecksum": "<hex>",
//               "blocks": [{"number": ..., "hash": "0x...", "transactions": ...,
//                           "rlpSize": ..., "batch": 0, "packedBytes": ...,
//                           "contentBytes": ...}, ...]}, ...]}
//
// The writer rewrites the manifest (whole, by rename) with every blob, so at
// any moment the folder holds exactly the blobs the manifest lists; "complete"
// turns true when the run ended without error or interrupt. Each blob goes in
// by four steps, ordered so that a failure at any of them leaves the folder as
// it was:
//   1. write the blob to a temporary file;
//   2. write the manifest listing it to a temporary file;
//   3. move the blob into place;
//   4. move the manifest into place (on failure the blob is removed again).
// The steps that need space (1, 2) come before anything appears under its
// name, so a full disk or a file size limit never leaves an unlisted blob. A
// run that ends having written no blob leaves no manifest (and removes the
// folder it made), so that the corrected command is not refused.
// fullness is the packed blob's share of the limit (padding not counted).
// packedBytes and contentBytes are what each block's Write added to the
// packed length and to the content; over a blob they sum to its packed
// length (fullness x limit) and its content.
//
// A v1 blob carries no checksum of its content, so a flipped bit in its body
// can decode to other blocks without any error; the SHA-256 of each file is
// what lets a reader catch that.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "blob_fill.hpp"
#include "common/error.hpp"
#include "common/io.hpp"
#include "json.hpp"

namespace blobtool {

inline constexpr const char* kManifestName = "manifest.json";

// The steps by which ManifestWriter::add puts a blob into the folder.
enum class ManifestStep { BlobTemp, ManifestTemp, BlobRename, ManifestRename };

class ManifestWriter {
 public:
  // Makes the folder if needed. A folder that already holds blob-*.bin files
  // or a manifest is refused, unless force: then they are removed first.
  [[nodiscard]] static common::Result<ManifestWriter> Open(const std::string& dir, bool force, int64_t limit,
                                                           bool padded);

  // Writes the blob as DIR/blob-NNN.bin and the manifest listing it, in the
  // steps above; after an error the folder is as it was before the call.
  [[nodiscard]] common::Error add(const FilledBlob& blob);
  // Writes the manifest a last time, with "complete" set as given. A run
  // that wrote no blob and is not complete writes none.
  [[nodiscard]] common::Error finish(bool complete);
  [[nodiscard]] std::string path() const { return dir_ + "/" + kManifestName; }
  // Whether a manifest was written.
  [[nodiscard]] bool written() const noexcept { return written_; }

  // For tests: called before each step of add; an error fails that step as
  // a failed write would.
  using FaultHook = std::function<common::Error(ManifestStep)>;
  void setFaultHook(FaultHook hook) { hook_ = std::move(hook); }

 private:
  ManifestWriter(std::string dir, int64_t limit, bool padded, bool madeDir);
  [[nodiscard]] std::string document(bool complete) const;
  [[nodiscard]] common::Error step(ManifestStep s) const { return hook_ ? hook_(s) : common::Error{}; }

  std::string dir_;
  int64_t limit_;
  bool padded_;
  bool madeDir_;  // Open made the folder
  bool written_ = false;
  Json::Array blobs_;  // the entries of the blobs in place
  FaultHook hook_;
};

struct ManifestEntry {
  std::string file;  // a plain file name inside the folder
  std::string sha256;
  int64_t size = 0;
  // A unit: its EIP-4844 blobs in order, each a file of its own (file is
  // then the first one's name, sha256 and size empty).
  std::vector<ManifestEntry> unit;
};

// The blobs DIR/manifest.json lists, in order. Refused, each with a message
// that says which: a file name that is not a plain name in the folder (a
// manifest cannot point elsewhere), an entry listed twice, entries out of
// their index order (entry k names blob-k), and a blob file in the folder
// that the manifest does not list. The manifest itself is not read through a
// symbolic link. The warning for a run that did not finish names cmd, the
// command reading the folder.
[[nodiscard]] common::Result<std::vector<ManifestEntry>> readManifest(const std::string& dir,
                                                                      std::string_view cmd = "decompress");

// The name of blob index in a compress run's folder: "blob-007.bin"; of
// blob part of the unit index: "blob-007-1.bin".
[[nodiscard]] std::string blobFileName(size_t index);
[[nodiscard]] std::string unitFileName(size_t index, size_t part);

// One blob to read: its path and, from a manifest, the size and SHA-256 it
// must have.
struct BlobInput {
  std::string path;
  std::string sha256;  // lowercase hex; empty when not from a manifest
  int64_t size = -1;
  // A unit: its EIP-4844 blobs in order (path is then the first one's).
  std::vector<BlobInput> unit;
};

// The input of an entry of DIR's manifest.
[[nodiscard]] BlobInput inputOf(const std::string& dir, const ManifestEntry& e);

// The blobs named on the command line; a folder stands for the blobs its
// manifest lists, in order. With unit K > 0 every K files named in a row are
// the blobs of one unit.
[[nodiscard]] common::Result<std::vector<BlobInput>> blobInputs(const std::vector<std::string>& args, int unit = 0,
                                                                std::string_view cmd = "decompress");

// The bytes of one blob. One from a manifest is read as a regular file in its
// folder, never through a symbolic link, and checked against its entry. A
// unit's blobs are read so one by one and joined into the blob they carry.
[[nodiscard]] common::Result<common::Bytes> readBlobInput(const BlobInput& in);

// Checks blob against the size and SHA-256 a manifest gave (nothing to check
// when sha256 is empty).
[[nodiscard]] common::Error checkManifestEntry(const std::string& name, common::ByteView blob,
                                               const std::string& sha256, int64_t size);

}  // namespace blobtool
