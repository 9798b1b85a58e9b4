// SPDX-License-Identifier: Apache-2.0
// Block payloads back into decoded blocks: the read half of the block payload
// (its layout is in encode.hpp). It needs no sender recovery, since the sender
// is read from the payload, so the decompressor links it without libsecp256k1.
#pragma once

#include "blob/rebuild/decoded_block.hpp"
#include "common/error.hpp"
#include "common/io.hpp"
#include "ethereum/types.hpp"

namespace blob::v1 {

// Reads one payload; on failure an empty record comes with the error.
common::Result<rebuild::DecodedBlockData> DecodeBlockFromUncompressed(common::ByteReader& r);

// Reads one transaction entry: the sender into `from`, the record from the
// signing payload that follows.
common::Result<ethereum::TxData> DecodeTxFromUncompressed(common::ByteReader& r, ethereum::EthAddress& from);

}  // namespace blob::v1
