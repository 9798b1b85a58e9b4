// SPDX-License-Identifier: Apache-2.0
#include "blob/v1/header.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace blob::v1 {

using common::Error;

// Writes, reads and compares the blob header. Blocks gather as lengths in the open list, and
// sealBatch folds them into one total. WriteTo and ByteSize count a non-empty open list as one
// more entry holding its sum, so sealing changes neither the bytes nor the size. ReadFrom can
// therefore yield sealed batches alone, and Equals has to match an open batch against a sealed
// one.
int64_t sum(const std::vector<int64_t>& list) noexcept {
  int64_t s = 0;
  for (int64_t v : list) s += v;
  return s;
}

void Header::sealBatch() {
  // Without this guard, sealing twice would append a batch of size zero and add an entry to the
  // wire form.
  if (CurrBatchBlocksLen.empty()) return;
  BatchSizes.push_back(sum(CurrBatchBlocksLen));
  CurrBatchBlocksLen.clear();
}

int64_t Header::ByteSize() const noexcept {
  const size_t n = BatchSizes.size() + (CurrBatchBlocksLen.empty() ? 0 : 1);
  return kHeaderFixedSize + 3 * static_cast<int64_t>(n);
}

common::IoCount Header::WriteTo(common::Writer& w) const {
  const uint8_t version[2] = {0xFF, 0xFF};
  if (auto e = w.write(version)) return {0, e};
  if (auto e = w.write(DictChecksum)) return {2, e};
  const size_t n = BatchSizes.size() + (CurrBatchBlocksLen.empty() ? 0 : 1);
  const uint8_t count[2] = {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  if (auto e = w.write(count)) return {34, e};

  int64_t written = kHeaderFixedSize;
  auto writeEntry = [&](int64_t v) -> Error {
    // The unsigned cast turns a negative size into a huge one, so the single comparison below
    // refuses both ends of the range.
    const auto u = static_cast<uint64_t>(v);
    if (u >= static_cast<uint64_t>(kMaxBatchSize)) return Error("batch size out of range [0, 2²⁴)");
    const uint8_t b[3] = {static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u)};
    if (auto e = w.write(b)) return e;
    written += 3;
    return {};
  };
  for (int64_t v : BatchSizes) {
    if (auto e = writeEntry(v)) return {written, e};
  }
  if (!CurrBatchBlocksLen.empty()) {
    if (auto e = writeEntry(sum(CurrBatchBlocksLen))) return {written, e};
  }
  return {written, {}};
}

common::IoCount Header::ReadFrom(common::ByteReader& r) {
  uint8_t two[2];
  if (auto e = r.readFull(two)) return {0, e};
  const unsigned version = (unsigned{two[0]} << 8) | two[1];
  // Checked before the checksum is read, so a refused version leaves the header's fields as they
  // were.
  if (version != kVersionWord)
    return {2, common::errorf(common::ErrorCode::UnsupportedVersion, "unsupported blob version {}", version)};
  if (auto e = r.readFull(DictChecksum)) return {2, e};
  if (auto e = r.readFull(two)) return {34, e};
  const size_t n = (size_t{two[0]} << 8) | two[1];
  // All entries exist as zeros before the first is read: if the input ends at entry i, the entries
  // from i on stay zero.
  BatchSizes.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    uint8_t b[3];
    if (auto e = r.readFull(b)) return {kHeaderFixedSize + 3 * static_cast<int64_t>(i), e};
    BatchSizes[i] = (int64_t{b[0]} << 16) | (int64_t{b[1]} << 8) | b[2];
  }
  return {kHeaderFixedSize + 3 * static_cast<int64_t>(n), {}};
}

bool Header::Equals(const Header& other) const noexcept {
  if (DictChecksum != other.DictChecksum) return false;
  const int64_t sSum = sum(CurrBatchBlocksLen);
  const int64_t otherSum = sum(other.CurrBatchBlocksLen);
  // Only the totals count, not how the blocks split them: open lists {10, 20} and {30} are equal.
  // Equal totals include both lists being empty.
  if (sSum == otherSum) return BatchSizes == other.BatchSizes;
  if (sSum != 0 && otherSum != 0) return false;
  // Here exactly one side has an open total. It must equal the other side's extra last batch:
  // sealed [5] with open {2, 3} matches sealed [5, 5] with nothing open.
  const Header& open = sSum != 0 ? *this : other;
  const Header& sealed = sSum != 0 ? other : *this;
  const int64_t openSum = sSum != 0 ? sSum : otherSum;
  if (sealed.BatchSizes.size() != open.BatchSizes.size() + 1) return false;
  for (size_t i = 0; i < open.BatchSizes.size(); ++i) {
    if (sealed.BatchSizes[i] != open.BatchSizes[i]) return false;
  }
  return sealed.BatchSizes.back() == openSum;
}

std::string Header::String() const {
  return fmt::format("{{[{}] [{}] [{}]}}", fmt::join(BatchSizes, " "), fmt::join(CurrBatchBlocksLen, " "),
                     fmt::join(DictChecksum, " "));
}

}  // namespace blob::v1
