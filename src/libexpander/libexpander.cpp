// SPDX-License-Identifier: Apache-2.0
// expander's process-wide C functions (Init, LoadDictionaries, ...): one
// Context behind one mutex, held by every function for its whole run.
//
// The last error is only ever replaced by a newer one. Results handed to the
// host are copies into its buffers; Error() returns a fresh malloc'd string.
#include <cstring>
#include <mutex>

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

}  // namespace

void Init(void) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.ctx.Init();
}

int LoadDictionaries(char* dictPaths) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.ctx.Initialised()) {
    s.ctx.SetLastError(common::Error("LoadDictionaries called before Init"));
    return -1;
  }
  auto n = s.ctx.LoadPathList(dictPaths ? dictPaths : "");
  return n ? static_cast<int>(*n) : -1;
}

int Decompress(char* blob, int blobLength, char* out, int outMaxLength) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (blobLength < 0 || (blob == nullptr && blobLength > 0)) {
    s.ctx.SetLastError(common::Error("invalid blob: NULL pointer or negative length"));
    return -1;
  }
  const auto* in = reinterpret_cast<const uint8_t*>(blob);
  const common::Bytes copy(in, in + blobLength);
  auto result = s.ctx.Decompress(copy);
  if (!result) return -1;
  if (outMaxLength < 0 || result->size() > static_cast<size_t>(outMaxLength)) {
    s.ctx.SetLastError(common::Error("decoded blob does not fit in output buffer"));
    return -1;
  }
  if (out == nullptr) {
    s.ctx.SetLastError(common::Error("invalid output buffer: NULL pointer"));
    return -1;
  }
  std::memcpy(out, result->data(), result->size());
  return static_cast<int>(result->size());
}

char* Error(void) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return common::mallocText(s.ctx.LastError());
}
