// SPDX-License-Identifier: Apache-2.0
// Test-side v0 writer; see v0_writer.hpp. It needs neither GoogleTest nor
// the fixtures, so the v0 fuzz target packs its inputs with it too; the
// mainnet content is v0_mainnet.cpp.
#include "blob_v0/writer/v0_writer.hpp"

#include <array>
#include <unordered_map>
#include <variant>

#include "ethereum/codec.hpp"
#include "ethereum/rlp.hpp"

namespace v0test {

namespace lz = blob::v0::lzss;

// Builds v0 blobs from the inside out: transactions are encoded, joined behind a timestamp,
// compressed into a legacy stream, put behind the header and cut into 32-byte words.
// CompressLegacy chooses the matches and LegacyStream turns them into bits, using the field widths
// InitBackRefTypes gives for the level and dictionary length. That length must be the augmented
// one, or reader and writer disagree on the width of dictionary addresses.
Bytes PackV0(ByteView payload) {
  Bytes data(payload.begin(), payload.end());
  // k counts the marker itself, so it is never 0. A 30-byte payload gets k = 1 and no zeros; a
  // 31-byte payload gets k = 31 and fills a whole extra word.
  const size_t k = 31 - data.size() % 31;  // 1..31
  data.push_back(static_cast<uint8_t>(k));
  data.insert(data.end(), k - 1, 0);
  Bytes out;
  for (size_t i = 0; i < data.size(); i += 31) {
    out.push_back(0);
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
               data.begin() + static_cast<std::ptrdiff_t>(i + 31));
  }
  return out;
}

namespace {
// Bytes of v above the lowest n are dropped, and n may be at most 8 because a larger one would
// shift by 64 bits or more.
void putLE(Bytes& out, uint64_t v, size_t n) {
  for (size_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
}  // namespace

Bytes HeaderV0(ByteView checksum, const Table& table) {
  Bytes out(checksum.begin(), checksum.end());
  putLE(out, table.size(), 2);
  for (const auto& batch : table) {
    putLE(out, batch.size(), 2);
    for (const uint32_t len : batch) putLE(out, len, 3);
  }
  return out;
}

// The three header bytes must be in out_ before bw_ is built on it, which the declaration order of
// the members ensures. Version 256 comes out as 00 01.
LegacyStream::LegacyStream(uint8_t level, size_t dictLen, uint16_t version)
    : out_{static_cast<uint8_t>(version), static_cast<uint8_t>(version >> 8), level},
      bw_(out_),
      kinds_(lz::InitBackRefTypes(dictLen, level)) {}

LegacyStream& LegacyStream::literal(uint8_t b) {
  bw_.writeBits(b, 8);
  return *this;
}
void LegacyStream::ref(const lz::BackrefType& t, size_t length, uint64_t field) {
  bw_.writeBits(t.Delimiter, 8);
  // Lengths are stored less one, so 1 to 256 fit in 8 bits and a length of 0 cannot be expressed.
  bw_.writeBits(length - 1, t.NbBitsLength);
  unsigned width = t.NbBitsAddress;
  // Leaves at most 64 bits for the final write: a 100-bit field goes out as 32 and 32 zero bits,
  // then 36 bits of value.
  for (; width > 64; width -= 32) bw_.writeBits(0, 32);  // wide fields: leading zero bits
  bw_.writeBits(field, width);
}
LegacyStream& LegacyStream::shortRef(size_t length, uint64_t distance) {
  // Distances start at 1, the byte just written, and are stored less one. Dictionary offsets start
  // at 0 and are stored as they are.
  ref(kinds_.shortType, length, distance - 1);
  return *this;
}
LegacyStream& LegacyStream::longRef(size_t length, uint64_t distance) {
  ref(kinds_.longType, length, distance - 1);
  return *this;
}
LegacyStream& LegacyStream::dictRef(size_t length, uint64_t offset) {
  ref(kinds_.dictType, length, offset);
  return *this;
}
LegacyStream& LegacyStream::bits(uint64_t v, unsigned n) {
  bw_.writeBits(v, n);
  return *this;
}
Bytes LegacyStream::done() {
  bw_.align();
  return out_;
}

namespace {

// At level 8 a long reference takes 40 bits, as much as five literals, so six bytes is the
// shortest match that still gains there.
constexpr size_t kMinMatch = 6;
constexpr size_t kMaxMatch = 256;

uint32_t key4(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Both views may be the same buffer with j before i. The match may then run past i, which gives
// the overlapping references that encode runs.
size_t matchLen(ByteView a, size_t i, ByteView b, size_t j, size_t limit) {
  size_t n = 0;
  while (n < limit && i + n < a.size() && j + n < b.size() && a[i + n] == b[j + n]) ++n;
  return n;
}

}  // namespace

Bytes CompressLegacy(ByteView data, ByteView dictIn, uint8_t level) {
  if (level == 0) {
    Bytes out = {0, 0, 0};
    out.insert(out.end(), data.begin(), data.end());
    return out;
  }
  const Bytes dict = lz::AugmentDict(dictIn);
  LegacyStream s(level, dict.size());
  // A field of n bits holds distance - 1, so the largest distance is 2^n: 14 bits reach back 16384
  // bytes. The shift needs widths below 64.
  const uint64_t maxShort = uint64_t{1} << s.kinds().shortType.NbBitsAddress;
  const uint64_t maxLong = uint64_t{1} << s.kinds().longType.NbBitsAddress;

  std::unordered_map<uint32_t, size_t> dictPos, outPos;
  // emplace keeps the first offset of a repeated key, whereas outPos below is overwritten and so
  // holds the latest position, the one with the shortest distance.
  for (size_t j = 0; j + 4 <= dict.size(); ++j) dictPos.emplace(key4(&dict[j]), j);
  std::array<size_t, 256> byteAt{};
  // Walking backwards leaves the lowest offset of each byte value in the table.
  for (size_t j = dict.size(); j-- > 0;) byteAt[dict[j]] = j;

  size_t i = 0;
  while (i < data.size()) {
    size_t bestLen = 0, bestSrc = 0;
    bool fromDict = false;
    if (i + 4 <= data.size()) {
      const uint32_t k = key4(&data[i]);
      if (auto it = outPos.find(k); it != outPos.end() && i - it->second <= maxLong) {
        bestLen = matchLen(data, i, data, it->second, kMaxMatch);
        bestSrc = it->second;
      }
      if (auto it = dictPos.find(k); it != dictPos.end()) {
        const size_t n = matchLen(data, i, dict, it->second, kMaxMatch);
        // On a tie the match in the output wins, since only a strictly longer dictionary match
        // replaces it.
        if (n > bestLen) {
          bestLen = n;
          bestSrc = it->second;
          fromDict = true;
        }
      }
    }
    size_t step = 1;
    if (bestLen >= kMinMatch) {
      if (fromDict) {
        s.dictRef(bestLen, bestSrc);
      } else if (i - bestSrc <= maxShort) {
        s.shortRef(bestLen, i - bestSrc);
      } else {
        s.longRef(bestLen, i - bestSrc);
      }
      step = bestLen;
    } else if (data[i] >= lz::kLongDelimiter) {
      // These byte values introduce references and cannot be literals. The augmented dictionary
      // contains all three, so a one-byte reference always finds its source.
      s.dictRef(1, byteAt[data[i]]);
    } else {
      s.literal(data[i]);
    }
    // Positions are indexed only after their symbol is written, so a match source always lies
    // before i. The loop also moves i past the symbol.
    for (size_t e = i + step; i < e; ++i) {
      if (i + 4 <= data.size()) outPos[key4(&data[i])] = i;
    }
  }
  return s.done();
}

namespace {

void writeTo(ethereum::RlpWriter& w, const std::optional<ethereum::EthAddress>& to) {
  if (to) {
    w.bytes(*to);
  } else {
    // An absent recipient is an empty string, which keeps it distinct from the zero address.
    w.bytes({});
  }
}

}  // namespace

Bytes EncodeV0Tx(const ethereum::Transaction& tx, const ethereum::EthAddress& from) {
  Bytes out;
  ethereum::RlpWriter w(out);
  std::visit(
      [&](const auto& t) {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, ethereum::LegacyTx>) {
          const size_t m = w.beginList();
          w.u64(t.Nonce), w.big(t.GasPrice), w.u64(t.Gas), w.bytes(from), writeTo(w, t.To), w.big(t.Value),
              w.bytes(t.Data);
          w.endList(m);
        } else if constexpr (std::is_same_v<T, ethereum::AccessListTx>) {
          // The type byte goes straight into out, ahead of the list, so it has to be pushed before
          // beginList.
          out.push_back(1);
          const size_t m = w.beginList();
          w.u64(t.Nonce), w.big(t.GasPrice), w.u64(t.Gas), w.bytes(from), writeTo(w, t.To), w.big(t.Value),
              w.bytes(t.Data);
          ethereum::EncodeAccessList(w, t.AccessList);
          w.endList(m);
        } else if constexpr (std::is_same_v<T, ethereum::DynamicFeeTx>) {
          out.push_back(2);
          const size_t m = w.beginList();
          w.u64(t.Nonce), w.big(t.GasTipCap), w.big(t.GasFeeCap), w.u64(t.Gas), w.bytes(from), writeTo(w, t.To),
              w.big(t.Value), w.bytes(t.Data);
          ethereum::EncodeAccessList(w, t.AccessList);
          w.endList(m);
        }
      },
      tx.Inner());
  return out;
}

Bytes BlockPayloadV0(uint64_t timestamp, const std::vector<Bytes>& txs) {
  Bytes out;
  putLE(out, timestamp, 8);
  // Nothing separates or counts the transactions; their own encoding has to show where each one
  // ends.
  for (const auto& t : txs) out.insert(out.end(), t.begin(), t.end());
  return out;
}

Bytes MakeBlobV0(ByteView checksum, const Table& table, ByteView content, ByteView dict, uint8_t level) {
  // The header stays outside the compressed stream because its checksum identifies the dictionary
  // needed to decompress the rest.
  Bytes payload = HeaderV0(checksum, table);
  const Bytes stream = CompressLegacy(content, dict, level);
  payload.insert(payload.end(), stream.begin(), stream.end());
  return PackV0(payload);
}

}  // namespace v0test
