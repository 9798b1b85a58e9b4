// SPDX-License-Identifier: Apache-2.0
#include "libexpander/context.hpp"

#include "blob/dispatch.hpp"
#include "blob/inspect.hpp"
#include "dictionary/load.hpp"

namespace expander {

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

common::Result<std::string> Context::Inspect(common::ByteView blob) {
  auto r = blob::InspectBlob(blob, &store_);
  if (!r) lastError_ = r.error();
  return r;
}

}  // namespace expander
