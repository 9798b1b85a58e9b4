// SPDX-License-Identifier: Apache-2.0
// squeezer's process-wide C functions (Init, Write, ...): one Context behind
// one mutex.
//
// Every function holds the mutex for its whole run, except the three
// estimates: they take it only to pick up the current maker (a shared
// pointer, so an Init that replaces the maker meanwhile leaves theirs alive)
// and again to record a failure; they compute outside it. What they read is
// fixed once the maker exists, apart from the compressor's uncompressed-form
// flag, which is atomic.
//
// Error recording: Init replaces (or clears) the last error, Write and
// CanWrite replace it on failure and keep it otherwise, the estimates
// accumulate their failures in it (accumulateEstimateError), Reset clears it,
// and Bytes records a failed read-back check (it has no other way to report
// it). Error() hands out a fresh malloc'd copy. The accumulated estimate
// failures are kept in a bounded log: the newest 1,000 of them, behind a line
// counting the dropped ones, so a host that estimates forever without Reset
// stays bounded.
//
// The maker's warning goes to the library's own logger: stderr, made once
// (a function-local static, so thread-safe), and never entered in spdlog's
// registry or made its default, so a host's own spdlog loggers are neither
// used nor touched. No exception leaves a function (common::Boundary): one
// becomes the function's failure result with "squeezer: out of memory" or
// "squeezer: internal error: ..." as the last error.
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include <spdlog/logger.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "common/boundary.hpp"
#include "common/ctext.hpp"
#include "common/error.hpp"
#include "libsqueezer/context.hpp"
#include "squeezer.h"

namespace {

spdlog::logger& processLogger() {
  static spdlog::logger logger("squeezer", std::make_shared<spdlog::sinks::stderr_sink_mt>());
  return logger;
}

struct State {
  State() {
    ctx.SetWarningSink([](std::string_view text) { processLogger().warn("{}", text); });
  }
  std::mutex lock;
  squeezer::Context ctx;
};

State& state() {
  static State s;
  return s;
}

const common::Boundary boundary("squeezer");

// Runs body; an exception becomes `failed`, its error the last error.
template <typename R, typename Body>
R guarded(R failed, Body&& body) noexcept {
  return boundary.Guarded(
      failed,
      [](const common::Error& e) {
        State& s = state();
        std::lock_guard<std::mutex> g(s.lock);
        s.ctx.SetLastError(e);
      },
      std::forward<Body>(body));
}

const common::Error& invalidInput() {
  static const common::Error e("invalid input: NULL pointer or negative length");
  return e;
}

bool validInput(const char* input, int inputLength) {
  return inputLength >= 0 && (input != nullptr || inputLength == 0);
}

common::ByteView view(const char* input, int inputLength) {
  return {reinterpret_cast<const uint8_t*>(input), static_cast<size_t>(inputLength)};
}

// An estimate failed: add it to the failures recorded.
void accumulateEstimateError(const common::Error& failure) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.ctx.AppendLastError(failure);
}

bool write(char* input, int inputLength, bool forceReset) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.ctx.HasMaker()) {
    s.ctx.SetLastError(squeezer::NotInitialised());
    return false;
  }
  if (!validInput(input, inputLength)) {
    s.ctx.SetLastError(invalidInput());
    return false;
  }
  auto r = s.ctx.Write(view(input, inputLength), forceReset);
  return r && *r;
}

int estimateUnguarded(char* input, int inputLength, squeezer::Estimate kind);

// The estimates' common shape: copy the input, compute outside the lock, and
// accumulate a failure in the last error.
int estimate(char* input, int inputLength, squeezer::Estimate kind) noexcept {
  return boundary.Guarded(
      -1, [](const common::Error& e) { accumulateEstimateError(e); },
      [&] { return estimateUnguarded(input, inputLength, kind); });
}

int estimateUnguarded(char* input, int inputLength, squeezer::Estimate kind) {
  State& s = state();
  std::shared_ptr<const blob::v1::BlobMaker> maker;
  {
    std::lock_guard<std::mutex> g(s.lock);
    maker = s.ctx.Maker();
  }
  common::Error err;
  int64_t size = -1;
  if (!maker) {
    err = squeezer::NotInitialised();
  } else if (!validInput(input, inputLength)) {
    err = invalidInput();
  } else {
    const common::ByteView in = view(input, inputLength);
    const common::Bytes copy(in.begin(), in.end());
    auto r = squeezer::RunEstimate(*maker, kind, copy);
    if (r) {
      size = *r;
    } else {
      err = r.error();
    }
  }
  if (!err) return static_cast<int>(size);
  accumulateEstimateError(err);
  return -1;
}

}  // namespace

bool Init(int64_t dataLimit, char* dictPath) {
  return guarded(false, [&] {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return !s.ctx.Init(dataLimit, dictPath ? dictPath : "");
  });
}

void Reset(void) {
  guarded(0, [&] {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.ctx.Reset();
    return 0;
  });
}

bool Write(char* input, int inputLength) {
  return guarded(false, [&] { return write(input, inputLength, false); });
}

bool CanWrite(char* input, int inputLength) {
  return guarded(false, [&] { return write(input, inputLength, true); });
}

char* Error(void) {
  return boundary.Guarded(
      static_cast<char*>(nullptr), [](const common::Error&) {},
      [] {
        State& s = state();
        std::lock_guard<std::mutex> g(s.lock);
        return common::mallocText(s.ctx.LastError());
      });
}

void StartNewBatch(void) {
  guarded(0, [&] {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.ctx.StartNewBatch();
    return 0;
  });
}

int64_t Len(void) {
  return guarded(int64_t{0}, [&] {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return s.ctx.Len();
  });
}

void Bytes(char* dataOut) {
  guarded(0, [&] {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    auto blob = s.ctx.Bytes();
    if (!blob || blob->empty()) return 0;
    if (dataOut == nullptr) {
      s.ctx.SetLastError(common::Error("invalid output buffer: NULL pointer"));
      return 0;
    }
    std::memcpy(dataOut, blob->data(), blob->size());
    return 0;
  });
}

int WorstCompressedBlockSize(char* input, int inputLength) {
  return estimate(input, inputLength, squeezer::Estimate::WorstBlock);
}

int WorstCompressedTxSize(char* input, int inputLength) {
  return estimate(input, inputLength, squeezer::Estimate::WorstTx);
}

int RawCompressedSize(char* input, int inputLength) { return estimate(input, inputLength, squeezer::Estimate::Raw); }
