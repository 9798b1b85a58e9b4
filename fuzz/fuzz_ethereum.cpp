// SPDX-License-Identifier: Apache-2.0
// Fuzz target of the Ethereum layer: the block and transaction RLP decoders,
// the signing-payload decoder and the rebuilding of blocks.
//
// Properties checked besides "no crash, no hang, no leak":
//   - a block that decodes re-encodes to exactly the input (canonical form);
//   - a signing payload that decodes is consumed exactly, so decoding a run
//     of payloads always moves forward.
#include <cstddef>
#include <cstdint>

#include "blob/rebuild/decoded_block.hpp"
#include "ethereum/codec.hpp"
#include "ethereum/signature.hpp"
#include "ethereum/tx_encoding.hpp"

namespace {

constexpr size_t kMaxSendersPerInput = 4;

void fuzzBlock(common::ByteView in) {
  auto block = ethereum::DecodeBlockRlp(in);
  if (!block) return;
  const common::Bytes again = ethereum::EncodeBlockRlp(*block);
  if (again.size() != in.size() || !std::equal(again.begin(), again.end(), in.begin())) __builtin_trap();
  (void)block->Hash();
  for (size_t i = 0; i < block->Transactions.size() && i < kMaxSendersPerInput; ++i) {
    (void)ethereum::GetFrom(block->Transactions[i]);
    (void)ethereum::EncodeTxForSigning(block->Transactions[i]);
  }
}

void fuzzPayloads(common::ByteView in) {
  common::ByteReader r(in);
  blob::rebuild::DecodedBlockData d;
  while (!r.empty()) {
    const size_t before = r.position();
    auto tx = ethereum::DecodeTxFromBytes(r);
    if (!tx) break;
    if (r.position() <= before) __builtin_trap();
    d.Txs.push_back(std::move(*tx));
    d.Froms.emplace_back();
  }
  (void)ethereum::EncodeBlockRlp(d.ToStd());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const common::ByteView in(data, size);
  fuzzBlock(in);
  if (auto tx = ethereum::DecodeTransactionRlp(in)) (void)ethereum::GetFrom(*tx);
  fuzzPayloads(in);
  return 0;
}
