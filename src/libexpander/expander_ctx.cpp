// SPDX-License-Identifier: Apache-2.0
// expander's context C functions (expander_new, expander_decompress, ...).
//
// An expander_ctx is one expander::Context, the same class the process-wide
// functions keep behind their lock, made initialised; the host owns it and
// promises one thread per context at a time, so nothing is locked.
//
// expander_decompress answers snprintf style: the result size, written only
// when it fits. A result that did not fit stays in the context beside a copy
// of its blob, so the host's retry with a buffer of the right size copies it
// out instead of decompressing again; any other blob drops it.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "blobcodec_version.h"
#include "common/error.hpp"
#include "dictionary/store.hpp"
#include "expander.h"
#include "libexpander/context.hpp"

#define EXPANDER_EXPORT extern "C" __attribute__((visibility("default")))

struct expander_ctx {
  expander::Context impl;
  common::Bytes pendingBlob;    // the blob whose result did not fit
  common::Bytes pendingResult;  // its result
};

namespace {

constexpr const char* kNullContext = "expander: NULL context";
constexpr int kFailed = -1;

common::ByteView view(const uint8_t* p, size_t len) noexcept { return {p, p == nullptr ? 0 : len}; }

bool validInput(expander_ctx* ctx, const uint8_t* p, size_t len) {
  if (p != nullptr || len == 0) return true;
  ctx->impl.SetLastError(common::errorf("invalid input: NULL pointer with length {}", len));
  return false;
}

}  // namespace

EXPANDER_EXPORT const char* expander_version(void) { return BLOBCODEC_VERSION_STRING; }

EXPANDER_EXPORT expander_ctx* expander_new(void) {
  auto* ctx = new (std::nothrow) expander_ctx;
  if (ctx != nullptr) ctx->impl.Init();
  return ctx;
}

EXPANDER_EXPORT void expander_free(expander_ctx* ctx) { delete ctx; }

EXPANDER_EXPORT void expander_string_free(char* s) { std::free(s); }

EXPANDER_EXPORT int expander_load_dictionaries(expander_ctx* ctx, const char* paths) {
  if (ctx == nullptr) return kFailed;
  if (paths == nullptr) {
    ctx->impl.SetLastError(common::Error("invalid dictionary list: NULL pointer"));
    return kFailed;
  }
  auto n = ctx->impl.LoadPathList(paths);
  return n ? static_cast<int>(*n) : kFailed;
}

EXPANDER_EXPORT int expander_add_dictionary(expander_ctx* ctx, const uint8_t* dict, size_t len) {
  if (ctx == nullptr || !validInput(ctx, dict, len)) return kFailed;
  return ctx->impl.AddDictionary(view(dict, len)) ? kFailed : 0;
}

EXPANDER_EXPORT int64_t expander_decompress(expander_ctx* ctx, const uint8_t* blob, size_t len, uint8_t* out,
                                            size_t cap) {
  if (ctx == nullptr || !validInput(ctx, blob, len)) return kFailed;
  if (out == nullptr && cap != 0) {
    ctx->impl.SetLastError(common::Error("invalid output buffer: NULL pointer"));
    return kFailed;
  }
  const common::ByteView in = view(blob, len);
  // A result that did not fit is kept with its blob, so the retry with a
  // larger buffer copies instead of decoding again.
  common::ByteView result;
  const bool retry = !ctx->pendingResult.empty() && std::ranges::equal(in, ctx->pendingBlob);
  if (retry) {
    result = ctx->pendingResult;
  } else {
    auto r = ctx->impl.Decompress(in);
    if (!r) {
      ctx->impl.SetLastError(dictionary::NamingMissingChecksum(r.error()));
      ctx->pendingBlob.clear();
      ctx->pendingResult.clear();
      return kFailed;
    }
    result = *r;
  }
  const auto size = static_cast<int64_t>(result.size());
  if (result.size() <= cap) {
    if (!result.empty()) std::memcpy(out, result.data(), result.size());
    ctx->pendingBlob.clear();
    ctx->pendingResult.clear();
  } else if (!retry) {
    ctx->pendingBlob.assign(in.begin(), in.end());
    ctx->pendingResult.assign(result.begin(), result.end());
  }
  return size;
}

EXPANDER_EXPORT char* expander_inspect(expander_ctx* ctx, const uint8_t* blob, size_t len) {
  if (ctx == nullptr || !validInput(ctx, blob, len)) return nullptr;
  auto doc = ctx->impl.Inspect(view(blob, len));
  if (!doc) return nullptr;
  auto* text = static_cast<char*>(std::malloc(doc->size() + 1));
  if (text == nullptr) {
    ctx->impl.SetLastError(common::Error("out of memory"));
    return nullptr;
  }
  std::memcpy(text, doc->c_str(), doc->size() + 1);
  return text;
}

EXPANDER_EXPORT const char* expander_last_error(const expander_ctx* ctx) {
  if (ctx == nullptr) return kNullContext;
  const common::Error& e = ctx->impl.LastError();
  return e ? e.text().c_str() : nullptr;
}
