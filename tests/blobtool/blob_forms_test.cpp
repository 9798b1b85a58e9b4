// SPDX-License-Identifier: Apache-2.0
// heldBlobs: the raw, hex and sidecar forms of a blob file, and the errors of
// each, as a table.
#include "blob_forms.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

common::Bytes bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

// "name=hex name=hex ..." or "ERROR: text".
std::string held(std::string_view content) {
  auto r = blobtool::heldBlobs(bytesOf(content), "f");
  if (!r) return "ERROR: " + r.error().text();
  std::string out;
  for (const auto& b : *r) {
    out += (out.empty() ? "" : " ") + b.name + "=";
    for (const uint8_t c : b.bytes) out += fmt::format("{:02x}", c);
  }
  return out;
}

TEST(BlobForms, Table) {
  const struct {
    std::string_view in, want;
  } cases[] = {
      {"\x3f\xff\xc0", "f=3fffc0"},                  // raw v1 start
      {std::string_view("\0\x01 ", 3), "f=000120"},  // raw bytes are kept whole, spaces too
      {"0x3fFFc0", "f=3fffc0"},                      // hex, either case
      {"  \n0X3f\r\n", "f=3f"},                      // white space around hex
      {"0x", "f="},                                  // empty hex
      {"0x3f f", "ERROR: f: invalid hex blob: not a hex digit at offset 4"},
      {"0x3ff", "ERROR: f: invalid hex blob: an odd number of hex digits (3)"},
      {R"({"data":[{"index":"1","blob":"0x01"},{"index":"0","blob":"0x02"}]})", "f[1]=01 f[0]=02"},
      {R"( {"data":[{"blob":"0xab"}]} )", "f[0]=ab"},
      {R"({"data":[{"index":5,"blob":"0xab"}]})", "f[5]=ab"},
      {R"({"data":[]})", "ERROR: f: not a blob sidecar: its \"data\" list is empty"},
      {R"({"blobs":[]})", "ERROR: f: not a blob sidecar: no \"data\" list"},
      {R"({"data":[{"index":"0"}]})", "ERROR: f: not a blob sidecar: entry 0 has no \"blob\" string"},
      {R"({"data":[{"blob":"0xab"},{"blob":"ab"}]})",
       "ERROR: f: not a blob sidecar: entry 1: invalid hex blob: no 0x prefix"},
  };
  for (const auto& c : cases) EXPECT_EQ(held(c.in), c.want) << c.in;
  EXPECT_EQ(held("{\"data\":").rfind("ERROR: f: not a blob sidecar: ", 0), 0u);
}

}  // namespace
