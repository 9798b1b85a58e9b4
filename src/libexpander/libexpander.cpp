// SPDX-License-Identifier: Apache-2.0
// expander's process-wide C functions (Init, LoadDictionaries, ...): one
// Context behind one mutex, held by every function for its whole run.
//
// The last error is only ever replaced by a newer one. Results handed to the
// host are copies into its buffers; Error() returns a fresh malloc'd string.
// No exception leaves a function (common::Boundary): one becomes -1 (or
// NULL) with "expander: out of memory" or "expander: internal error: ...".
#include <cstring>
#include <mutex>
#include <span>

#include "common/boundary.hpp"
#include "common/ctext.hpp"
#include "common/error.hpp"
#include "expander.h"
#include "libexpander/context.hpp"

namespace {

struct State {
  std::mutex lock;
  expander::Context ctx;  // no store entries before Init
};

State& state() {
  static State s;
  return s;
}

const common::Boundary boundary("expander");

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

}  // namespace

void Init(void) {
  guarded(0, [&] {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.ctx.Init();
    return 0;
  });
}

int LoadDictionaries(char* dictPaths) {
  return guarded(-1, [&] {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.ctx.Initialised()) {
      s.ctx.SetLastError(common::Error("LoadDictionaries called before Init"));
      return -1;
    }
    auto n = s.ctx.LoadPathList(dictPaths ? dictPaths : "");
    return n ? static_cast<int>(*n) : -1;
  });
}

int Decompress(char* blob, int blobLength, char* out, int outMaxLength) {
  return guarded(-1, [&] {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (blobLength < 0 || (blob == nullptr && blobLength > 0)) {
      s.ctx.SetLastError(common::Error("invalid blob: NULL pointer or negative length"));
      return -1;
    }
    const common::ByteView copy =
        s.ctx.CopyIn(common::ByteView(reinterpret_cast<const uint8_t*>(blob), static_cast<size_t>(blobLength)));
    // A result that fits is written straight to out; out is untouched
    // otherwise.
    std::span<uint8_t> dest;
    if (out != nullptr && outMaxLength > 0) dest = {reinterpret_cast<uint8_t*>(out), static_cast<size_t>(outMaxLength)};
    auto result = s.ctx.DecompressTo(copy, dest);
    if (!result) return -1;
    if (outMaxLength < 0 || result->Size > static_cast<size_t>(outMaxLength)) {
      s.ctx.SetLastError(common::Error("decoded blob does not fit in output buffer"));
      return -1;
    }
    if (out == nullptr) {
      s.ctx.SetLastError(common::Error("invalid output buffer: NULL pointer"));
      return -1;
    }
    if (!result->InDest) std::memcpy(out, result->View.data(), result->Size);
    return static_cast<int>(result->Size);
  });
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
