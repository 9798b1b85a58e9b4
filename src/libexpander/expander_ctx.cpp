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
//
// Every call also records its outcome's code (expander_last_error_code): 0 on
// success, else the code the failing error carries from where it happened;
// an error that reaches this layer without one counts as internal.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "blobcodec_version.h"
#include "common/boundary.hpp"
#include "common/ctext.hpp"
#include "common/error.hpp"
#include "dictionary/store.hpp"
#include "expander.h"
#include "libexpander/context.hpp"
#include "packing/unit.hpp"

struct expander_ctx {
  expander::Context impl;
  common::Bytes pendingBlob;    // the blob whose result did not fit
  common::Bytes pendingResult;  // its result
  int code = BLOBCODEC_OK;      // of the most recent call
};

namespace {

constexpr const char* kNullContext = "expander: NULL context";
constexpr int kFailed = -1;

common::ByteView view(const uint8_t* p, size_t len) noexcept { return {p, p == nullptr ? 0 : len}; }

// The call succeeded: records code 0 and passes its result on.
template <typename T>
T succeeded(expander_ctx* ctx, T result) noexcept {
  ctx->code = BLOBCODEC_OK;
  return result;
}

// The call failed with e, whose text the context has recorded: records its code.
int failed(expander_ctx* ctx, const common::Error& e) noexcept {
  ctx->code = common::CErrorCode(e);
  return kFailed;
}

// The call failed with e, a check of this layer: records its text and code.
int rejected(expander_ctx* ctx, const common::Error& e) {
  ctx->impl.SetLastError(e);
  return failed(ctx, e);
}

const common::Boundary boundary("expander");

// Runs body; an exception becomes `fail` with its error recorded in ctx.
template <typename R, typename Body>
R guarded(expander_ctx* ctx, R fail, Body&& body) noexcept {
  return boundary.Guarded(
      fail,
      [ctx](const common::Error& e) {
        if (ctx != nullptr) (void)rejected(ctx, e);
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

bool validInput(expander_ctx* ctx, const uint8_t* p, size_t len) {
  if (p != nullptr || len == 0) return true;
  (void)rejected(ctx,
                 common::errorf(common::ErrorCode::InvalidArgument, "invalid input: NULL pointer with length {}", len));
  return false;
}

}  // namespace

const char* expander_version(void) { return BLOBCODEC_VERSION_STRING; }

expander_ctx* expander_new(void) {
  return boundary.Guarded(
      static_cast<expander_ctx*>(nullptr), [](const common::Error&) {},
      [] {
        auto ctx = std::make_unique<expander_ctx>();
        ctx->impl.Init();
        return ctx.release();
      });
}

void expander_free(expander_ctx* ctx) { delete ctx; }  // destructors do not throw

void expander_string_free(char* s) { std::free(s); }

int expander_load_dictionaries(expander_ctx* ctx, const char* paths) {
  return guarded(ctx, kFailed, [&] {
    if (ctx == nullptr) return kFailed;
    if (paths == nullptr) {
      return rejected(ctx, common::Error(common::ErrorCode::InvalidArgument, "invalid dictionary list: NULL pointer"));
    }
    auto n = ctx->impl.LoadPathList(paths);
    if (!n) return rejected(ctx, withoutRepeats(n.error()));
    return succeeded(ctx, static_cast<int>(*n));
  });
}

int expander_add_dictionary(expander_ctx* ctx, const uint8_t* dict, size_t len) {
  return guarded(ctx, kFailed, [&] {
    if (ctx == nullptr || !validInput(ctx, dict, len)) return kFailed;
    if (auto e = ctx->impl.AddDictionary(view(dict, len))) return rejected(ctx, withoutRepeats(e));
    return succeeded(ctx, 0);
  });
}

int64_t expander_decompress(expander_ctx* ctx, const uint8_t* blob, size_t len, uint8_t* out, size_t cap) {
  return guarded(ctx, int64_t{kFailed}, [&]() -> int64_t {
    if (ctx == nullptr || !validInput(ctx, blob, len)) return kFailed;
    if (out == nullptr && cap != 0) {
      return rejected(ctx, common::Error(common::ErrorCode::InvalidArgument, "invalid output buffer: NULL pointer"));
    }
    const common::ByteView in = view(blob, len);
    // A result that did not fit is kept with its blob, so the retry with a
    // larger buffer copies instead of decoding again.
    common::ByteView result;
    const bool retry = !ctx->pendingResult.empty() && std::ranges::equal(in, ctx->pendingBlob);
    if (retry) {
      result = ctx->pendingResult;
    } else {
      // Written straight to out when it fits.
      auto r = ctx->impl.DecompressTo(in, std::span<uint8_t>(out, out == nullptr ? 0 : cap));
      if (!r) {
        ctx->pendingBlob.clear();
        ctx->pendingResult.clear();
        return rejected(ctx, dictionary::NamingMissingChecksum(r.error()));
      }
      if (r->InDest) {
        ctx->pendingBlob.clear();
        ctx->pendingResult.clear();
        return succeeded(ctx, static_cast<int64_t>(r->Size));
      }
      result = r->View;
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
    return succeeded(ctx, size);
  });
}

char* expander_inspect(expander_ctx* ctx, const uint8_t* blob, size_t len) {
  if (ctx == nullptr || !validInput(ctx, blob, len)) return nullptr;
  try {
    auto doc = ctx->impl.Inspect(view(blob, len));
    if (!doc) {
      (void)rejected(ctx, dictionary::NamingMissingChecksum(doc.error()));
      return nullptr;
    }
    auto* text = static_cast<char*>(std::malloc(doc->size() + 1));
    if (text == nullptr) throw std::bad_alloc();
    std::memcpy(text, doc->c_str(), doc->size() + 1);
    return succeeded(ctx, text);
  } catch (const std::bad_alloc&) {
    (void)rejected(ctx, common::Error(common::ErrorCode::OutOfMemory, "out of memory"));
  } catch (const std::exception& e) {
    (void)rejected(ctx, common::Error(common::ErrorCode::Internal, e.what()));
  }
  return nullptr;
}

const char* expander_last_error(const expander_ctx* ctx) {
  if (ctx == nullptr) return kNullContext;
  const common::Error& e = ctx->impl.LastError();
  return e ? e.text().c_str() : nullptr;
}

int expander_last_error_code(const expander_ctx* ctx) {
  return ctx == nullptr ? BLOBCODEC_ERROR_INVALID_ARGUMENT : ctx->code;
}

int64_t expander_join_unit(const uint8_t* blobs, size_t len, uint8_t* out, size_t cap, char** err, int* code) {
  return packing::UnitCall(true, blobs, len, 0, out, cap, err, code);
}
