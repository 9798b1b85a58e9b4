// expander's exported C functions and their process-wide state.
//
// One mutex guards the dictionary store and the last error; every exported
// function holds it for its whole run. The last error is only ever replaced
// by a newer one. Results handed to the host are copies into its buffers;
// Error() returns a fresh malloc'd string.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "blob/dispatch.hpp"
#include "common/ctext.hpp"
#include "common/error.hpp"
#include "dictionary/augmented.hpp"
#include "dictionary/store.hpp"
#include "expander.h"

#define EXPANDER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct State {
  std::mutex lock;
  bool initialised = false;
  dictionary::Store dictStore;  // no entries before Init
  common::Error lastError;
};

State& state() {
  static State s;
  return s;
}

std::vector<std::string> splitPaths(const char* list) {
  std::vector<std::string> out;
  std::string cur;
  for (const char* p = list; *p; ++p) {
    if (*p == ':') {
      out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += *p;
    }
  }
  out.push_back(std::move(cur));
  return out;
}

}  // namespace

EXPANDER_EXPORT void Init(void) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.dictStore = dictionary::NewStore();
  s.initialised = true;
}

EXPANDER_EXPORT int LoadDictionaries(char* dictPaths) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.initialised) {
    s.lastError = common::Error("LoadDictionaries called before Init");
    return -1;
  }
  const std::vector<std::string> paths = splitPaths(dictPaths ? dictPaths : "");
  common::Error err = common::Error::join(s.dictStore.Load(paths), dictionary::LoadAugmentedForms(s.dictStore, paths));
  if (err) {
    s.lastError = err;
    return -1;
  }
  return static_cast<int>(paths.size());
}

EXPANDER_EXPORT int Decompress(char* blob, int blobLength, char* out, int outMaxLength) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (blobLength < 0 || (blob == nullptr && blobLength > 0)) {
    s.lastError = common::Error("invalid blob: NULL pointer or negative length");
    return -1;
  }
  const common::Bytes copy(reinterpret_cast<const uint8_t*>(blob), reinterpret_cast<const uint8_t*>(blob) + blobLength);
  auto result = blob::DecompressBlob(copy, s.dictStore);
  if (!result) {
    s.lastError = result.error();
    return -1;
  }
  if (outMaxLength < 0 || result->size() > static_cast<size_t>(outMaxLength)) {
    s.lastError = common::Error("decoded blob does not fit in output buffer");
    return -1;
  }
  if (out == nullptr) {
    s.lastError = common::Error("invalid output buffer: NULL pointer");
    return -1;
  }
  std::memcpy(out, result->data(), result->size());
  return static_cast<int>(result->size());
}

EXPANDER_EXPORT char* Error(void) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return common::mallocText(s.lastError);
}
