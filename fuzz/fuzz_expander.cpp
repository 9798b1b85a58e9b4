// SPDX-License-Identifier: Apache-2.0
// Fuzzes the expander's C interface: arbitrary bytes to Decompress, with the
// test dictionary loaded once through LoadDictionaries, exactly as a host
// would. Both blob versions are reached (the first three bytes pick v1 or
// v0); seeds are small valid blobs of each version.
//
// Checks beyond "no crash": a failure leaves the output buffer untouched and
// records an error text; a success returns a length inside the buffer, and
// the same blob with a buffer one byte short fails without writing. The
// context interface (an expander_ctx with the same dictionary) answers alike:
// the same failure or success, the needed size for an empty buffer, then the
// very bytes Decompress wrote. expander_inspect on the same context fails
// with the decompressor's text or gives a document; after a successful
// Decompress it gives one in which every block decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "expander.h"

namespace {

constexpr size_t kOutSize = 32u << 20;
constexpr uint8_t kCanary = 0xA5;

std::vector<char>& output() {
  static std::vector<char> out = [] {
    Init();
    std::string path = std::string(BLOB_FIXTURES_DIR) + "/dict/dict.bin";
    if (LoadDictionaries(path.data()) != 1) std::abort();
    return std::vector<char>(kOutSize, static_cast<char>(kCanary));
  }();
  return out;
}

expander_ctx* context() {
  static expander_ctx* ctx = [] {
    expander_ctx* c = expander_new();
    const std::string path = std::string(BLOB_FIXTURES_DIR) + "/dict/dict.bin";
    if (c == nullptr || expander_load_dictionaries(c, path.c_str()) != 1) std::abort();
    return c;
  }();
  return ctx;
}

// The context interface on the same blob: -1 with a text where Decompress
// failed, else the size first and then the bytes of want.
void expectContextAgrees(const std::vector<char>& blob, const char* want, int n) {
  expander_ctx* ctx = context();
  const auto* in = reinterpret_cast<const uint8_t*>(blob.data());
  const int64_t need = expander_decompress(ctx, in, blob.size(), nullptr, 0);
  if (n < 0) {
    const char* text = expander_last_error(ctx);
    if (need != -1 || text == nullptr || text[0] == '\0') std::abort();
    const std::string failed = text;
    char* doc = expander_inspect(ctx, in, blob.size());
    if (doc == nullptr && failed != expander_last_error(ctx)) std::abort();
    if (doc != nullptr && doc[0] != '{') std::abort();
    expander_string_free(doc);
    return;
  }
  char* doc = expander_inspect(ctx, in, blob.size());
  if (doc == nullptr || std::strstr(doc, "\"error\"") != nullptr) std::abort();
  expander_string_free(doc);
  if (need != n) std::abort();
  std::vector<uint8_t> got(static_cast<size_t>(n));
  if (expander_decompress(ctx, in, blob.size(), got.data(), got.size()) != n) std::abort();
  if (std::memcmp(got.data(), want, got.size()) != 0) std::abort();
}

// Error() must hold a text after a failure.
void expectError() {
  char* text = Error();
  if (text == nullptr || text[0] == '\0') std::abort();
  std::free(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char>& out = output();
  std::vector<char> blob(data, data + size);
  const int blobLength = static_cast<int>(blob.size());

  out[0] = static_cast<char>(kCanary);
  const int n = Decompress(blob.data(), blobLength, out.data(), static_cast<int>(out.size()));
  if (n < 0) {
    if (n != -1 || static_cast<uint8_t>(out[0]) != kCanary) std::abort();
    expectError();
    expectContextAgrees(blob, nullptr, n);
    return 0;
  }
  if (n == 0 || static_cast<size_t>(n) > out.size()) std::abort();  // at least the list header
  expectContextAgrees(blob, out.data(), n);

  out[0] = static_cast<char>(kCanary);
  if (Decompress(blob.data(), blobLength, out.data(), n - 1) != -1) std::abort();
  if (static_cast<uint8_t>(out[0]) != kCanary) std::abort();
  char* text = Error();
  if (text == nullptr || std::strcmp(text, "decoded blob does not fit in output buffer") != 0) std::abort();
  std::free(text);
  return 0;
}
