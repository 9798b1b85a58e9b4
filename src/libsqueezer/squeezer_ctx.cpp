// SPDX-License-Identifier: Apache-2.0
// squeezer's context C functions (squeezer_new, squeezer_write, ...).
//
// A squeezer_ctx is one squeezer::Context, the same class the process-wide
// functions keep behind their lock; here the host owns it and promises one
// thread per context at a time, so nothing is locked. Every function checks
// its pointers first and fails with -1 (or NULL) and a recorded text; a NULL
// context has nowhere to record, so squeezer_last_error(NULL) says so itself.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "blobcodec_version.h"
#include "common/ctext.hpp"
#include "common/error.hpp"
#include "libsqueezer/context.hpp"
#include "squeezer.h"

#define SQUEEZER_EXPORT extern "C" __attribute__((visibility("default")))

struct squeezer_ctx {
  squeezer::Context impl;
};

namespace {

constexpr const char* kNullContext = "squeezer: NULL context";
constexpr int kFailed = -1;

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
squeezer_ctx* make(char** err, Make&& init) {
  if (err != nullptr) *err = nullptr;
  try {
    auto ctx = std::make_unique<squeezer_ctx>();
    if (auto e = init(ctx->impl)) {
      setErr(err, e);
      return nullptr;
    }
    return ctx.release();
  } catch (const std::bad_alloc&) {
    setErr(err, common::Error("squeezer: out of memory"));
    return nullptr;
  }
}

int write(squeezer_ctx* ctx, const uint8_t* block, size_t len, bool forceReset) {
  if (ctx == nullptr || !validInput(ctx, block, len)) return kFailed;
  auto r = ctx->impl.Write(view(block, len), forceReset);
  if (!r) return kFailed;
  return *r ? 1 : 0;
}

int64_t estimate(squeezer_ctx* ctx, const uint8_t* input, size_t len, squeezer::Estimate kind) {
  if (ctx == nullptr || !validInput(ctx, input, len)) return kFailed;
  auto r = squeezer::RunEstimate(*ctx->impl.Maker(), kind, view(input, len));
  if (!r) {
    ctx->impl.SetLastError(r.error());
    return kFailed;
  }
  return *r;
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

SQUEEZER_EXPORT void squeezer_free(squeezer_ctx* ctx) { delete ctx; }

SQUEEZER_EXPORT void squeezer_string_free(char* s) { std::free(s); }

SQUEEZER_EXPORT int squeezer_write(squeezer_ctx* ctx, const uint8_t* block, size_t len) {
  return write(ctx, block, len, false);
}

SQUEEZER_EXPORT int squeezer_can_write(squeezer_ctx* ctx, const uint8_t* block, size_t len) {
  return write(ctx, block, len, true);
}

SQUEEZER_EXPORT int squeezer_reset(squeezer_ctx* ctx) {
  if (ctx == nullptr) return kFailed;
  ctx->impl.Reset();
  return 0;
}

SQUEEZER_EXPORT int squeezer_set_recovery_threads(squeezer_ctx* ctx, int n) {
  if (ctx == nullptr) return kFailed;
  return ctx->impl.SetRecoveryThreads(n) ? kFailed : 0;
}

SQUEEZER_EXPORT int squeezer_start_new_batch(squeezer_ctx* ctx) {
  if (ctx == nullptr) return kFailed;
  ctx->impl.StartNewBatch();
  return 0;
}

SQUEEZER_EXPORT int64_t squeezer_len(const squeezer_ctx* ctx) { return ctx == nullptr ? kFailed : ctx->impl.Len(); }

SQUEEZER_EXPORT int squeezer_bytes(squeezer_ctx* ctx, uint8_t* out, size_t cap) {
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
  return ctx->impl.LastErrorText();
}
