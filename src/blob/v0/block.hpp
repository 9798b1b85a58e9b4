// SPDX-License-Identifier: Apache-2.0
// Block payloads of v0 blobs and their transactions.
//
// Block payload:
//   0  8 bytes  timestamp, little-endian
//   8  rest     transactions back to back, up to the end of the payload
// A transaction is a type byte (1 or 2) and one RLP list, or a legacy RLP
// list alone (first byte above 0xC0). The list carries the sender as an
// ordinary item, and no chain id or signature:
//   legacy (7):       nonce, gas-price, gas, from, to, value, data
//   access list (8):  nonce, gas-price, gas, from, to, value, data, access-list
//   dynamic fee (9):  nonce, gas-tip-cap, gas-fee-cap, gas, from, to, value,
//                     data, access-list
// There is no block hash: decoded blocks get a zero BlockHash.
#pragma once

#include <cstdint>
#include <vector>

#include "blob/rebuild/decoded_block.hpp"
#include "common/error.hpp"
#include "common/io.hpp"
#include "ethereum/rlp.hpp"
#include "ethereum/types.hpp"

namespace blob::v0 {

// Decodes one block payload (the whole reader). On failure: "could not decode
// timestamp: %w" or "could not decode transaction #<index>: %w".
common::Result<rebuild::DecodedBlockData> DecodeBlockFromUncompressed(common::ByteReader& r);

// One transaction's framing: its type (0 legacy, 1, 2) and its list's items.
struct TxRlp {
  std::vector<ethereum::RlpItem> fields;
  uint8_t type = 0;
};
common::Result<TxRlp> ReadTxAsRlp(common::ByteReader& r);

// Reads one transaction; its sender goes to `from`.
common::Result<ethereum::TxData> DecodeTxFromUncompressed(common::ByteReader& r, ethereum::EthAddress& from);

// Kind decoders over the items of one list (checked count, then every item
// converted; failures joined in item order).
common::Result<ethereum::TxData> decodeLegacyTx(const std::vector<ethereum::RlpItem>& fields,
                                                ethereum::EthAddress& from);
common::Result<ethereum::TxData> decodeAccessListTx(const std::vector<ethereum::RlpItem>& fields,
                                                    ethereum::EthAddress& from);
common::Result<ethereum::TxData> decodeDynamicFeeTx(const std::vector<ethereum::RlpItem>& fields,
                                                    ethereum::EthAddress& from);

}  // namespace blob::v0
