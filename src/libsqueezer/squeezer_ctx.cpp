// SPDX-License-Identifier: Apache-2.0
// squeezer's context C functions (squeezer_new, squeezer_write, ...).
//
// A squeezer_ctx is one squeezer::Context, the same class the process-wide
// functions keep behind their lock; here the host owns it and promises one
// thread per context at a time, so nothing is locked. Every function checks
// its pointers first and fails with -1 (or NULL) and a recorded text; a NULL
// context has nowhere to record, so squeezer_last_error(NULL) says so itself.
// No exception leaves a function: each body runs under common::Boundary,
// which turns one into -1 (or NULL) and "squeezer: out of memory" or
// "squeezer: internal error: ..." (see common/boundary.hpp).
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "blobcodec_version.h"
#include "common/boundary.hpp"
#include "common/ctext.hpp"
#include "common/error.hpp"
#include "ethereum/codec.hpp"
#include "libsqueezer/context.hpp"
#include "squeezer.h"

#define SQUEEZER_EXPORT extern "C" __attribute__((visibility("default")))

struct squeezer_ctx {
  squeezer::Context impl;
};

namespace {

constexpr const char* kNullContext = "squeezer: NULL context";
constexpr int kFailed = -1;

const common::Boundary boundary("squeezer");

// Runs body; an exception becomes `failed` with its error recorded in ctx.
template <typename R, typename Body>
R guarded(squeezer_ctx* ctx, R failed, Body&& body) noexcept {
  return boundary.Guarded(
      failed,
      [ctx](const common::Error& e) {
        if (ctx != nullptr) ctx->impl.SetLastError(e);
      },
      std::forward<Body>(body));
}

common::ByteView view(const uint8_t* p, size_t len) noexcept { return {p, p == nullptr ? 0 : len}; }

// A NULL pointer stands only for an empty input.
bool validInput(squeezer_ctx* ctx, const uint8_t* p, size_t len) {
  if (p != nullptr || len == 0) return true;
  ctx->impl.SetLastError(common::errorf("invalid input: NULL pointer with length {}", len));
  return false;
}

void setErr(char** err, const common::Error& e) {
  if (err != nullptr) *err = common::mallocText(e);
}

template <typename Make>
squeezer_ctx* make(char** err, Make&& init) noexcept {
  if (err != nullptr) *err = nullptr;
  return boundary.Guarded(
      static_cast<squeezer_ctx*>(nullptr), [err](const common::Error& e) { setErr(err, e); },
      [&]() -> squeezer_ctx* {
        auto ctx = std::make_unique<squeezer_ctx>();
        // Blocks that fit no blob are errors here: a host never loops on "full".
        ctx->impl.SetRefuseBlocksFittingNoBlob(true);
        if (auto e = init(ctx->impl)) {
          setErr(err, e);
          return nullptr;
        }
        return ctx.release();
      });
}

int write(squeezer_ctx* ctx, const uint8_t* block, size_t len, bool forceReset) noexcept {
  return guarded(ctx, kFailed, [&] {
    if (ctx == nullptr || !validInput(ctx, block, len)) return kFailed;
    auto r = ctx->impl.Write(view(block, len), forceReset);
    if (!r) return kFailed;
    return *r ? 1 : 0;
  });
}

int64_t estimate(squeezer_ctx* ctx, const uint8_t* input, size_t len, squeezer::Estimate kind) noexcept {
  return guarded(ctx, int64_t{kFailed}, [&]() -> int64_t {
    if (ctx == nullptr || !validInput(ctx, input, len)) return kFailed;
    auto r = squeezer::RunEstimate(*ctx->impl.Maker(), kind, view(input, len));
    if (!r) {
      ctx->impl.SetLastError(r.error());
      return kFailed;
    }
    return *r;
  });
}

int bytes(squeezer_ctx* ctx, uint8_t* out, size_t cap) {
  if (ctx == nullptr) return kFailed;
  const auto len = static_cast<uint64_t>(ctx->impl.Len());
  if (cap < len) {
    ctx->impl.SetLastError(common::errorf("output buffer too small: need {} bytes, have {}", len, cap));
    return kFailed;
  }
  if (out == nullptr && len != 0) {
    ctx->impl.SetLastError(common::Error("invalid output buffer: NULL pointer"));
    return kFailed;
  }
  auto blob = ctx->impl.Bytes();
  if (!blob) return kFailed;
  if (!blob->empty()) std::memcpy(out, blob->data(), blob->size());
  return 0;
}

}  // namespace

SQUEEZER_EXPORT const char* squeezer_version(void) { return BLOBCODEC_VERSION_STRING; }

SQUEEZER_EXPORT squeezer_ctx* squeezer_new(int64_t data_limit, const char* dict_path, char** err) {
  return make(err, [&](squeezer::Context& c) {
    if (dict_path == nullptr) return common::Error("invalid dictionary path: NULL pointer");
    return c.Init(data_limit, dict_path);
  });
}

SQUEEZER_EXPORT squeezer_ctx* squeezer_new_from_dictionary(int64_t data_limit, const uint8_t* dict, size_t dict_len,
                                                           char** err) {
  return make(err, [&](squeezer::Context& c) {
    if (dict == nullptr && dict_len != 0) return common::Error("invalid dictionary: NULL pointer with non-zero length");
    return c.InitFromDictionary(data_limit, view(dict, dict_len));
  });
}

SQUEEZER_EXPORT void squeezer_free(squeezer_ctx* ctx) { delete ctx; }  // destructors do not throw

SQUEEZER_EXPORT void squeezer_string_free(char* s) { std::free(s); }

SQUEEZER_EXPORT int squeezer_write(squeezer_ctx* ctx, const uint8_t* block, size_t len) {
  return write(ctx, block, len, false);
}

SQUEEZER_EXPORT int squeezer_can_write(squeezer_ctx* ctx, const uint8_t* block, size_t len) {
  return write(ctx, block, len, true);
}

SQUEEZER_EXPORT int squeezer_reset(squeezer_ctx* ctx) {
  return guarded(ctx, kFailed, [&] {
    if (ctx == nullptr) return kFailed;
    ctx->impl.Reset();
    return 0;
  });
}

SQUEEZER_EXPORT int squeezer_set_recovery_threads(squeezer_ctx* ctx, int n) {
  return guarded(ctx, kFailed, [&] {
    if (ctx == nullptr) return kFailed;
    return ctx->impl.SetRecoveryThreads(n) ? kFailed : 0;
  });
}

SQUEEZER_EXPORT int squeezer_set_warning_sink(squeezer_ctx* ctx, squeezer_warning_fn fn, void* user) {
  return guarded(ctx, kFailed, [&] {
    if (ctx == nullptr) return kFailed;
    blob::v1::WarningSink sink;
    if (fn != nullptr) {
      sink = [fn, user](std::string_view text) {
        const std::string line(text);  // NUL-terminated for the host
        fn(user, line.c_str());
      };
    }
    ctx->impl.SetWarningSink(std::move(sink));
    return 0;
  });
}

SQUEEZER_EXPORT int squeezer_start_new_batch(squeezer_ctx* ctx) {
  return guarded(ctx, kFailed, [&] {
    if (ctx == nullptr) return kFailed;
    ctx->impl.StartNewBatch();
    return 0;
  });
}

SQUEEZER_EXPORT int64_t squeezer_len(const squeezer_ctx* ctx) { return ctx == nullptr ? kFailed : ctx->impl.Len(); }

SQUEEZER_EXPORT int squeezer_bytes(squeezer_ctx* ctx, uint8_t* out, size_t cap) {
  return guarded(ctx, kFailed, [&] { return bytes(ctx, out, cap); });
}

SQUEEZER_EXPORT int64_t squeezer_drop_blob_txs(squeezer_ctx* ctx, const uint8_t* block, size_t len, uint8_t* out,
                                               size_t cap, size_t* dropped) {
  return guarded(ctx, int64_t{kFailed}, [&]() -> int64_t {
    if (dropped != nullptr) *dropped = 0;
    if (ctx == nullptr || !validInput(ctx, block, len)) return kFailed;
    if (out == nullptr && cap != 0) {
      ctx->impl.SetLastError(common::Error("invalid output buffer: NULL pointer"));
      return kFailed;
    }
    size_t n = 0;
    auto rlp = ethereum::DropBlobTransactions(view(block, len), n);
    if (!rlp) {
      ctx->impl.SetLastError(rlp.error());
      return kFailed;
    }
    if (dropped != nullptr) *dropped = n;
    if (rlp->size() <= cap && !rlp->empty()) std::memcpy(out, rlp->data(), rlp->size());
    return static_cast<int64_t>(rlp->size());
  });
}

SQUEEZER_EXPORT int64_t squeezer_worst_compressed_block_size(squeezer_ctx* ctx, const uint8_t* block, size_t len) {
  return estimate(ctx, block, len, squeezer::Estimate::WorstBlock);
}

SQUEEZER_EXPORT int64_t squeezer_worst_compressed_tx_size(squeezer_ctx* ctx, const uint8_t* tx, size_t len) {
  return estimate(ctx, tx, len, squeezer::Estimate::WorstTx);
}

SQUEEZER_EXPORT int64_t squeezer_raw_compressed_size(squeezer_ctx* ctx, const uint8_t* data, size_t len) {
  return estimate(ctx, data, len, squeezer::Estimate::Raw);
}

SQUEEZER_EXPORT const char* squeezer_last_error(const squeezer_ctx* ctx) {
  if (ctx == nullptr) return kNullContext;
  return boundary.Guarded(
      boundary.OutOfMemory().text().c_str(), [](const common::Error&) {}, [&] { return ctx->impl.LastErrorText(); });
}
