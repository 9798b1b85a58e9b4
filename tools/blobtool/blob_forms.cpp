// SPDX-License-Identifier: Apache-2.0
#include "blob_forms.hpp"

#include <fmt/format.h>

#include <string_view>

#include "common/hex.hpp"
#include "json.hpp"

namespace blobtool {
namespace {

// Tells which form a file's bytes take and turns them into named raw blobs. heldBlobs decides on a
// trimmed view: an opening brace leads to sidecar, a 0x prefix to hexBlob, and other input is kept
// as it came. sidecar decodes its entries through hexBlob too, so both text forms obey the same
// digit rules.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Narrows the view without copying, so the result lives only as long as the caller's buffer;
// all-blank input gives an empty view.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// "0x" and an even number of hex digits.
common::Result<common::Bytes> hexBlob(std::string_view s) {
  if (s.size() < 2 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return common::Error("no 0x prefix");
  for (size_t i = 2; i < s.size(); ++i) {
    const char c = s[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    // The offset counts the prefix: "0x1g" is reported at offset 3.
    if (!hex) return common::errorf("not a hex digit at offset {}", i);
  }
  // The two prefix characters don't change the parity, so the whole length can be tested: "0xabc"
  // has size 5 and is reported as 3 digits.
  if (s.size() % 2 != 0) return common::errorf("an odd number of hex digits ({})", s.size() - 2);
  auto bytes = common::fromHex(s);
  if (!bytes) return common::Error("not hex");
  return std::move(bytes).value();
}

common::Result<std::vector<HeldBlob>> sidecar(std::string_view text, const std::string& name) {
  auto fail = [&](std::string_view why) { return common::errorf("{}: not a blob sidecar: {}", name, why); };
  auto doc = Json::parse(text);
  if (!doc) return fail(doc.error().text());
  const Json* data = doc->find("data");
  if (data == nullptr || !data->isArray()) return fail("no \"data\" list");
  if (data->asArray().empty()) return fail("its \"data\" list is empty");
  std::vector<HeldBlob> out;
  for (size_t i = 0; i < data->asArray().size(); ++i) {
    const Json& entry = data->asArray()[i];
    const Json* hex = entry.find("blob");
    if (hex == nullptr || !hex->isString()) return fail(fmt::format("entry {} has no \"blob\" string", i));
    const Json* index = entry.find("index");
    // The list position is the fallback label; an index given as a string or an integer replaces
    // it, so a first entry with index "3" is named "<name>[3]".
    std::string label = std::to_string(i);
    if (index != nullptr && index->isString()) label = index->asString();
    if (index != nullptr && index->isInt()) label = std::to_string(index->asInt());
    auto bytes = hexBlob(hex->asString());
    // One bad entry fails the whole document, and blobs already decoded are discarded.
    if (!bytes) return fail(fmt::format("entry {}: invalid hex blob: {}", i, bytes.error().text()));
    out.push_back({fmt::format("{}[{}]", name, label), std::move(bytes).value()});
  }
  return out;
}

}  // namespace

common::Result<std::vector<HeldBlob>> heldBlobs(common::Bytes data, const std::string& name) {
  const std::string_view text = trimmed(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  if (text.starts_with('{')) return sidecar(text, name);
  if (text.starts_with("0x") || text.starts_with("0X")) {
    auto bytes = hexBlob(text);
    if (!bytes) return common::errorf("{}: invalid hex blob: {}", name, bytes.error().text());
    return std::vector<HeldBlob>{{name, std::move(bytes).value()}};
  }
  // Moves the original data rather than the trimmed view, because a raw blob may begin or end with
  // bytes that look like white space. An empty file yields one empty blob.
  return std::vector<HeldBlob>{{name, std::move(data)}};
}

}  // namespace blobtool
