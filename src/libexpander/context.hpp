// SPDX-License-Identifier: Apache-2.0
/*
 * expander::Context: one dictionary store and the last error of the calls
 * made on it.
 *
 * Both C interfaces of the library run on this class: the prefixed functions
 * (expander_new, expander_decompress, ...) give every host handle a Context
 * of its own, and the process-wide functions (Init, Decompress, ...) keep one
 * Context behind one mutex. The class has no lock: its owner makes sure one
 * thread at a time calls its non-const members.
 *
 * The store starts without entries for any blob version, so a blob read
 * before Init fails at its dictionary lookup with "unrecognized blob
 * version"; Init gives it empty maps for versions 0 and 1. The last error is
 * only ever replaced by a newer failure. The decoding buffers are kept from
 * call to call, so a context that reads many blobs allocates little.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "blob/dispatch.hpp"
#include "common/error.hpp"
#include "common/io.hpp"
#include "dictionary/store.hpp"

namespace expander {

class Context {
 public:
  // A new, empty store; dictionaries filed before are forgotten.
  void Init();
  [[nodiscard]] bool Initialised() const noexcept { return initialised_; }

  // dictionary::LoadPathList on the store: the number of entries.
  common::Result<size_t> LoadPathList(std::string_view paths);
  // dictionary::LoadBytes on the store.
  common::Error AddDictionary(common::ByteView dict);

  // The blob's blocks as one RLP list of byte strings (blob::DecompressBlob).
  // The view points into the context's workspace and stays valid until the
  // next Decompress on this context.
  common::Result<common::ByteView> Decompress(common::ByteView blob);
  // The same, written straight to dest when the result fits there
  // (blob::DecompressBlobTo); dest is untouched otherwise and on failure.
  common::Result<blob::Placed> DecompressTo(common::ByteView blob, std::span<uint8_t> dest);
  // A copy of the blob in the context's own buffer, valid until the next
  // CopyIn: the reader then never looks at the host's bytes again.
  common::ByteView CopyIn(common::ByteView blob);

  // The blob's inspect document (blob::InspectBlob with the store).
  common::Result<std::string> Inspect(common::ByteView blob);

  [[nodiscard]] const common::Error& LastError() const noexcept { return lastError_; }
  void SetLastError(common::Error e) noexcept { lastError_ = std::move(e); }

 private:
  bool initialised_ = false;
  dictionary::Store store_;
  // Decoding buffers reused from blob to blob (about 1.4 MB for a full blob).
  blob::Workspace ws_;
  common::Bytes blobCopy_;  // storage for CopyIn; only grows
  common::Error lastError_;
};

}  // namespace expander
