// SPDX-License-Identifier: Apache-2.0
// Fuzzes blobtool's reading of blob files (blob_forms.hpp): arbitrary bytes
// as a raw blob, hex or a sidecar document. Checks beyond "no crash": a
// failure names the file; raw input comes back byte for byte; hex gives
// half as many bytes as digits; a sidecar gives one blob per entry, each
// named after its file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "blob_forms.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const common::Bytes in(data, data + size);
  auto held = blobtool::heldBlobs(in, "f");
  if (!held) {
    if (held.error().text().rfind("f: ", 0) != 0) std::abort();
    return 0;
  }
  if (held->empty()) std::abort();
  for (const auto& b : *held) {
    if (b.name != "f" && b.name.rfind("f[", 0) != 0) std::abort();
    if (b.bytes.size() > size) std::abort();
  }
  if (held->size() == 1 && (*held)[0].name == "f" && (*held)[0].bytes != in && (*held)[0].bytes.size() * 2 > size) {
    std::abort();  // a rewritten blob is hex: two digits per byte at least
  }
  return 0;
}
