// SPDX-License-Identifier: Apache-2.0
// squeezer's context C functions (squeezer_new, squeezer_write, ...).
//
// A squeezer_ctx is one squeezer::Context, the same class the process-wide
// functions keep behind their lock; here the host owns it and promises one
// thread per context at a time, so nothing is locked. Every function checks
// its pointers first and fails with -1 (or NULL) and a recorded text; a NULL
// context has nowhere to record, so squeezer_last_error(NULL) says so itself.
// Every call also records its outcome's code (squeezer_last_error_code): 0 on
// success, else the code the failing error carries from where it happened;
// an error that reaches this layer without one counts as internal.
// No exception leaves a function: each body runs under common::Boundary,
// which turns one into -1 (or NULL) with "squeezer: out of memory" or
// "squeezer: internal error: ..." and its code (see common/boundary.hpp).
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
#include "packing/unit.hpp"
#include "squeezer.h"

struct squeezer_ctx {
  squeezer::Context impl;
  mutable int code = BLOBCODEC_OK;  // of the most recent call
};

// The core's codes are the header's.
static_assert(static_cast<int>(common::ErrorCode::None) == BLOBCODEC_OK);
static_assert(static_cast<int>(common::ErrorCode::InvalidArgument) == BLOBCODEC_ERROR_INVALID_ARGUMENT);
static_assert(static_cast<int>(common::ErrorCode::Dictionary) == BLOBCODEC_ERROR_DICTIONARY);
static_assert(static_cast<int>(common::ErrorCode::DictionaryNotFound) == BLOBCODEC_ERROR_DICTIONARY_NOT_FOUND);
static_assert(static_cast<int>(common::ErrorCode::InvalidBlock) == BLOBCODEC_ERROR_INVALID_BLOCK);
static_assert(static_cast<int>(common::ErrorCode::BlockTooLarge) == BLOBCODEC_ERROR_BLOCK_TOO_LARGE);
static_assert(static_cast<int>(common::ErrorCode::CorruptBlob) == BLOBCODEC_ERROR_CORRUPT_BLOB);
static_assert(static_cast<int>(common::ErrorCode::UnsupportedVersion) == BLOBCODEC_ERROR_UNSUPPORTED_VERSION);
static_assert(static_cast<int>(common::ErrorCode::Io) == BLOBCODEC_ERROR_IO);
static_assert(static_cast<int>(common::ErrorCode::OutOfMemory) == BLOBCODEC_ERROR_OUT_OF_MEMORY);
static_assert(static_cast<int>(common::ErrorCode::Internal) == BLOBCODEC_ERROR_INTERNAL);

namespace {

constexpr const char* kNullContext = "squeezer: NULL context";
constexpr int kFailed = -1;

const common::Boundary boundary("squeezer");

common::ByteView view(const uint8_t* p, size_t len) noexcept { return {p, p == nullptr ? 0 : len}; }

// The call succeeded: records code 0 and passes its result on.
template <typename T>
T succeeded(const squeezer_ctx* ctx, T result) noexcept {
  ctx->code = BLOBCODEC_OK;
  return result;
}

// The call failed with e, whose text the context has recorded: records its code.
int failed(squeezer_ctx* ctx, const common::Error& e) noexcept {
  ctx->code = common::CErrorCode(e);
  return kFailed;
}

// The call failed with e, a check of this layer: records its text and code.
int rejected(squeezer_ctx* ctx, const common::Error& e) {
  ctx->impl.SetLastError(e);
  return failed(ctx, e);
}

// Runs body; an exception becomes `fail` with its error recorded in ctx.
template <typename R, typename Body>
R guarded(squeezer_ctx* ctx, R fail, Body&& body) noexcept {
  return boundary.Guarded(
      fail,
      [ctx](const common::Error& e) {
        if (ctx != nullptr) (void)rejected(ctx, e);
      },
      std::forward<Body>(body));
}

// A NULL pointer stands only for an empty input.
bool validInput(squeezer_ctx* ctx, const uint8_t* p, size_t len) {
  if (p != nullptr || len == 0) return true;
  (void)rejected(ctx,
                 common::errorf(common::ErrorCode::InvalidArgument, "invalid input: NULL pointer with length {}", len));
  return false;
}

void setErr(char** err, int* code, const common::Error& e) {
  if (err != nullptr) *err = common::mallocText(e);
  if (code != nullptr) *code = common::CErrorCode(e);
}

template <typename Make>
squeezer_ctx* make(char** err, int* code, Make&& init) noexcept {
  if (err != nullptr) *err = nullptr;
  if (code != nullptr) *code = BLOBCODEC_OK;
  return boundary.Guarded(
      static_cast<squeezer_ctx*>(nullptr), [err, code](const common::Error& e) { setErr(err, code, e); },
      [&]() -> squeezer_ctx* {
        auto ctx = std::make_unique<squeezer_ctx>();
        // Blocks that fit no blob are errors here: a host never loops on "full".
        ctx->impl.SetRefuseBlocksFittingNoBlob(true);
        if (auto e = init(ctx->impl)) {
          setErr(err, code, e);
          return nullptr;
        }
        return ctx.release();
      });
}

squeezer_ctx* newFromPath(int64_t data_limit, const char* dict_path, char** err, int* code) {
  return make(err, code, [&](squeezer::Context& c) {
    if (dict_path == nullptr)
      return common::Error(common::ErrorCode::InvalidArgument, "invalid dictionary path: NULL pointer");
    return c.Init(data_limit, dict_path);
  });
}

squeezer_ctx* newFromBytes(int64_t data_limit, const uint8_t* dict, size_t dict_len, char** err, int* code) {
  return make(err, code, [&](squeezer::Context& c) {
    if (dict == nullptr && dict_len != 0) {
      return common::Error(common::ErrorCode::InvalidArgument, "invalid dictionary: NULL pointer with non-zero length");
    }
    return c.InitFromDictionary(data_limit, view(dict, dict_len));
  });
}

int write(squeezer_ctx* ctx, const uint8_t* block, size_t len, bool forceReset) noexcept {
  return guarded(ctx, kFailed, [&] {
    if (ctx == nullptr || !validInput(ctx, block, len)) return kFailed;
    auto r = ctx->impl.Write(view(block, len), forceReset);
    if (!r) return failed(ctx, r.error());
    return succeeded(ctx, *r ? 1 : 0);
  });
}

int64_t estimate(squeezer_ctx* ctx, const uint8_t* input, size_t len, squeezer::Estimate kind) noexcept {
  return guarded(ctx, int64_t{kFailed}, [&]() -> int64_t {
    if (ctx == nullptr || !validInput(ctx, input, len)) return kFailed;
    auto r = squeezer::RunEstimate(*ctx->impl.Maker(), kind, view(input, len));
    if (!r) return rejected(ctx, r.error());
    return succeeded(ctx, *r);
  });
}

}  // namespace

const char* squeezer_version(void) { return BLOBCODEC_VERSION_STRING; }

squeezer_ctx* squeezer_new(int64_t data_limit, const char* dict_path, char** err) {
  return newFromPath(data_limit, dict_path, err, nullptr);
}

squeezer_ctx* squeezer_new_from_dictionary(int64_t data_limit, const uint8_t* dict, size_t dict_len, char** err) {
  return newFromBytes(data_limit, dict, dict_len, err, nullptr);
}

squeezer_ctx* squeezer_new_with_code(int64_t data_limit, const char* dict_path, char** err, int* code) {
  return newFromPath(data_limit, dict_path, err, code);
}

squeezer_ctx* squeezer_new_from_dictionary_with_code(int64_t data_limit, const uint8_t* dict, size_t dict_len,
                                                     char** err, int* code) {
  return newFromBytes(data_limit, dict, dict_len, err, code);
}

void squeezer_free(squeezer_ctx* ctx) { delete ctx; }  // destructors do not throw

void squeezer_string_free(char* s) { std::free(s); }

int squeezer_write(squeezer_ctx* ctx, const uint8_t* block, size_t len) { return write(ctx, block, len, false); }

int squeezer_can_write(squeezer_ctx* ctx, const uint8_t* block, size_t len) { return write(ctx, block, len, true); }

int squeezer_reset(squeezer_ctx* ctx) {
  return guarded(ctx, kFailed, [&] {
    if (ctx == nullptr) return kFailed;
    ctx->impl.Reset();
    return succeeded(ctx, 0);
  });
}

int squeezer_set_recovery_threads(squeezer_ctx* ctx, int n) {
  return guarded(ctx, kFailed, [&] {
    if (ctx == nullptr) return kFailed;
    if (auto e = ctx->impl.SetRecoveryThreads(n)) return failed(ctx, e);
    return succeeded(ctx, 0);
  });
}

int squeezer_set_warning_sink(squeezer_ctx* ctx, squeezer_warning_fn fn, void* user) {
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
    return succeeded(ctx, 0);
  });
}

int squeezer_start_new_batch(squeezer_ctx* ctx) {
  return guarded(ctx, kFailed, [&] {
    if (ctx == nullptr) return kFailed;
    ctx->impl.StartNewBatch();
    return succeeded(ctx, 0);
  });
}

int64_t squeezer_len(const squeezer_ctx* ctx) { return ctx == nullptr ? kFailed : succeeded(ctx, ctx->impl.Len()); }

int squeezer_bytes(squeezer_ctx* ctx, uint8_t* out, size_t cap) {
  return guarded(ctx, kFailed, [&] {
    if (ctx == nullptr) return kFailed;
    const auto len = static_cast<uint64_t>(ctx->impl.Len());
    if (cap < len) {
      return rejected(ctx, common::errorf(common::ErrorCode::InvalidArgument,
                                          "output buffer too small: need {} bytes, have {}", len, cap));
    }
    if (out == nullptr && len != 0) {
      return rejected(ctx, common::Error(common::ErrorCode::InvalidArgument, "invalid output buffer: NULL pointer"));
    }
    auto blob = ctx->impl.Bytes();
    if (!blob) return failed(ctx, blob.error());
    if (!blob->empty()) std::memcpy(out, blob->data(), blob->size());
    return succeeded(ctx, 0);
  });
}

int64_t squeezer_drop_blob_txs(squeezer_ctx* ctx, const uint8_t* block, size_t len, uint8_t* out, size_t cap,
                               size_t* dropped) {
  return guarded(ctx, int64_t{kFailed}, [&]() -> int64_t {
    if (dropped != nullptr) *dropped = 0;
    if (ctx == nullptr || !validInput(ctx, block, len)) return kFailed;
    if (out == nullptr && cap != 0) {
      return rejected(ctx, common::Error(common::ErrorCode::InvalidArgument, "invalid output buffer: NULL pointer"));
    }
    size_t n = 0;
    auto rlp = ethereum::DropBlobTransactions(view(block, len), n);
    if (!rlp) return rejected(ctx, rlp.error().orCode(common::ErrorCode::InvalidBlock));
    if (dropped != nullptr) *dropped = n;
    if (rlp->size() <= cap && !rlp->empty()) std::memcpy(out, rlp->data(), rlp->size());
    return succeeded(ctx, static_cast<int64_t>(rlp->size()));
  });
}

int64_t squeezer_worst_compressed_block_size(squeezer_ctx* ctx, const uint8_t* block, size_t len) {
  return estimate(ctx, block, len, squeezer::Estimate::WorstBlock);
}

int64_t squeezer_worst_compressed_tx_size(squeezer_ctx* ctx, const uint8_t* tx, size_t len) {
  return estimate(ctx, tx, len, squeezer::Estimate::WorstTx);
}

int64_t squeezer_raw_compressed_size(squeezer_ctx* ctx, const uint8_t* data, size_t len) {
  return estimate(ctx, data, len, squeezer::Estimate::Raw);
}

const char* squeezer_last_error(const squeezer_ctx* ctx) {
  if (ctx == nullptr) return kNullContext;
  return boundary.Guarded(
      boundary.OutOfMemory().text().c_str(), [](const common::Error&) {}, [&] { return ctx->impl.LastErrorText(); });
}

int squeezer_last_error_code(const squeezer_ctx* ctx) {
  return ctx == nullptr ? BLOBCODEC_ERROR_INVALID_ARGUMENT : ctx->code;
}

int64_t squeezer_split_unit(const uint8_t* blob, size_t len, int k, uint8_t* out, size_t cap, char** err, int* code) {
  return packing::UnitCall(false, blob, len, k, out, cap, err, code);
}
