// SPDX-License-Identifier: Apache-2.0
#include "libexpander/context.hpp"

#include <cstring>

#include "blob/dispatch.hpp"
#include "blob/inspect.hpp"
#include "dictionary/load.hpp"

namespace expander {

// Forwards each call to the dictionary and blob code with one shared store and workspace, and
// records a failure before returning it unchanged. Success leaves an older error recorded, so a
// caller judges a call by its result, not by the last error.
void Context::Init() {
  store_ = dictionary::NewStore();
  initialised_ = true;
}

common::Result<size_t> Context::LoadPathList(std::string_view paths) {
  auto r = dictionary::LoadPathList(store_, paths);
  if (!r) lastError_ = r.error();
  return r;
}

common::Error Context::AddDictionary(common::ByteView dict) {
  auto e = dictionary::LoadBytes(store_, dict);
  if (e) lastError_ = e;
  return e;
}

common::Result<common::ByteView> Context::Decompress(common::ByteView blob) {
  auto r = blob::DecompressBlob(blob, store_, ws_);
  if (!r) lastError_ = r.error();
  return r;
}

common::Result<blob::Placed> Context::DecompressTo(common::ByteView blob, std::span<uint8_t> dest) {
  auto r = blob::DecompressBlobTo(blob, store_, ws_, dest);
  if (!r) lastError_ = r.error();
  return r;
}

common::ByteView Context::CopyIn(common::ByteView blob) {
  // After a 100-byte blob, a 40-byte one reuses the buffer and the view covers only its first 40
  // bytes. Growing may move the storage, which ends earlier views.
  if (blobCopy_.size() < blob.size()) blobCopy_.resize(blob.size());
  if (!blob.empty()) std::memcpy(blobCopy_.data(), blob.data(), blob.size());
  return {blobCopy_.data(), blob.size()};
}

common::Result<std::string> Context::Inspect(common::ByteView blob) {
  auto r = blob::InspectBlob(blob, &store_);
  if (!r) lastError_ = r.error();
  return r;
}

}  // namespace expander
