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
#include <memory>
#include <new>
#include <vector>

#include "blobcodec_version.h"
#include "common/boundary.hpp"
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

const common::Boundary boundary("expander");

template <typename R, typename Body>
R guarded(expander_ctx* ctx, R failed, Body&& body) noexcept {
  return boundary.Guarded(
      failed,
      [ctx](const common::Error& e) {
        if (ctx != nullptr) ctx->impl.SetLastError(e);
      },
      std::forward<Body>(body));
}

// A load error without repeats: the store files every path under two
// checksum versions, and a file that cannot be read fails both the same way.
void distinctMembers(const common::Error& e, std::vector<common::Error>& out) {
  if (e.isJoin()) {
    for (const auto& c : e.causes()) distinctMembers(c, out);
    return;
  }
  if (std::ranges::none_of(out, [&](const common::Error& d) { return d.text() == e.text(); })) out.push_back(e);
}

common::Error withoutRepeats(const common::Error& e) {
  if (!e.isJoin()) return e;
  std::vector<common::Error> distinct;
  distinctMembers(e, distinct);
  return distinct.size() == 1 ? distinct.front() : common::Error::join(distinct);
}

common::ByteView view(const uint8_t* p, size_t len) noexcept { return {p, p == nullptr ? 0 : len}; }

bool validInput(expander_ctx* ctx, const uint8_t* p, size_t len) {
  if (p != nullptr || len == 0) return true;
  ctx->impl.SetLastError(common::errorf("invalid input: NULL pointer with length {}", len));
  return false;
}

}  // namespace

EXPANDER_EXPORT const char* expander_version(void) { return BLOBCODEC_VERSION_STRING; }

EXPANDER_EXPORT expander_ctx* expander_new(void) {
  return boundary.Guarded(
      static_cast<expander_ctx*>(nullptr), [](const common::Error&) {},
      [] {
        auto ctx = std::make_unique<expander_ctx>();
        ctx->impl.Init();
        return ctx.release();
      });
}

EXPANDER_EXPORT void expander_free(expander_ctx* ctx) { delete ctx; }

EXPANDER_EXPORT void expander_string_free(char* s) { std::free(s); }

EXPANDER_EXPORT int expander_load_dictionaries(expander_ctx* ctx, const char* paths) {
  return guarded(ctx, kFailed, [&] {
    if (ctx == nullptr) return kFailed;
    if (paths == nullptr) {
      ctx->impl.SetLastError(common::Error("invalid dictionary list: NULL pointer"));
      return kFailed;
    }
    auto n = ctx->impl.LoadPathList(paths);
    if (!n) {
      ctx->impl.SetLastError(withoutRepeats(n.error()));
      return kFailed;
    }
    return static_cast<int>(*n);
  });
}

EXPANDER_EXPORT int expander_add_dictionary(expander_ctx* ctx, const uint8_t* dict, size_t len) {
  return guarded(ctx, kFailed, [&] {
    if (ctx == nullptr || !validInput(ctx, dict, len)) return kFailed;
    if (auto e = ctx->impl.AddDictionary(view(dict, len))) {
      ctx->impl.SetLastError(withoutRepeats(e));
      return kFailed;
    }
    return 0;
  });
}

namespace {

int64_t decompress(expander_ctx* ctx, const uint8_t* blob, size_t len, uint8_t* out, size_t cap) {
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

}  // namespace

EXPANDER_EXPORT int64_t expander_decompress(expander_ctx* ctx, const uint8_t* blob, size_t len, uint8_t* out,
                                            size_t cap) {
  return guarded(ctx, int64_t{kFailed}, [&] { return decompress(ctx, blob, len, out, cap); });
}

EXPANDER_EXPORT const char* expander_last_error(const expander_ctx* ctx) {
  if (ctx == nullptr) return kNullContext;
  const common::Error& e = ctx->impl.LastError();
  return e ? e.text().c_str() : nullptr;
}
