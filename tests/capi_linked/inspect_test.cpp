// SPDX-License-Identifier: Apache-2.0
// expander_inspect: the inspect document's byte layout on a small blob, its
// transactions and senders on the mainnet fixtures, and its failures, which
// are expander_decompress's.
#define BLOBCODEC_NO_LEGACY_API
#include "expander.h"
#include "squeezer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ethereum/types.hpp"
#include "support/blocks.hpp"
#include "support/fixtures.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// One deleter serves both handle types, since the overload is picked by the pointer's type. A
// unique_ptr skips its deleter when it holds null, so a failed constructor call frees nothing.
struct Free {
  void operator()(squeezer_ctx* c) const noexcept { squeezer_free(c); }
  void operator()(expander_ctx* c) const noexcept { expander_free(c); }
};

// One blob of the blocks, one batch each.
Bytes blobOf(const std::vector<Bytes>& blocks) {
  std::unique_ptr<squeezer_ctx, Free> sq(squeezer_new(786432, BLOB_DICT, nullptr));
  EXPECT_NE(sq, nullptr);
  for (const auto& b : blocks) {
    // The result must be 1, so each block has to fit in this single blob. A full blob, reported as
    // 0, fails the check just as an error does.
    EXPECT_EQ(squeezer_write(sq.get(), b.data(), b.size()), 1) << squeezer_last_error(sq.get());
    // This also runs after the last block, yet the layout test expects two batches for two blocks,
    // so the empty batch left open at the end must not show in the document.
    EXPECT_EQ(squeezer_start_new_batch(sq.get()), 0);
  }
  Bytes blob(static_cast<size_t>(squeezer_len(sq.get())));
  EXPECT_EQ(squeezer_bytes(sq.get(), blob.data(), blob.size()), 0);
  return blob;
}

// The document, or "ERROR: <text>".
std::string inspect(expander_ctx* ex, const Bytes& blob) {
  // The returned string belongs to the caller. It is copied into a std::string and then released
  // with the library's own free function.
  char* doc = expander_inspect(ex, blob.data(), blob.size());
  if (doc == nullptr) return std::string("ERROR: ") + expander_last_error(ex);
  std::string out = doc;
  expander_string_free(doc);
  return out;
}

// Passing no buffer and capacity 0 asks only for the decompressed size, so a result of zero or
// more means the blob is readable and no output is stored. The error text has the same "ERROR: "
// prefix as inspect's, which lets the two be compared directly.
std::string decompressError(expander_ctx* ex, const Bytes& blob) {
  if (expander_decompress(ex, blob.data(), blob.size(), nullptr, 0) >= 0) return "decompressed";
  return std::string("ERROR: ") + expander_last_error(ex);
}

std::unique_ptr<expander_ctx, Free> withDict() {
  std::unique_ptr<expander_ctx, Free> ex(expander_new());
  // The return value counts the dictionaries loaded, and one path was given.
  EXPECT_EQ(expander_load_dictionaries(ex.get(), BLOB_DICT), 1);
  return ex;
}

// The whole document is compared as one string, so key order, spacing and number formats are
// pinned along with the values. Any change to the fixtures, the dictionary or the compressor's
// output can change the expected text.
TEST(Inspect, DocumentLayout) {
  // No recipient is set, so this transaction creates a contract and must appear with "to":null.
  ethereum::LegacyTx create;
  create.Nonce = 3;
  create.GasPrice = ethereum::BigInt::fromU64(7);
  create.Gas = 100000;
  // The value is 10^18, above 2^53, so it would not be sure to survive as a double in a JSON
  // reader. The document therefore shows it as a quoted decimal string.
  create.Value = ethereum::BigInt::fromU64(1000000000000000000);
  create.Data = {0x60, 0x00};
  const Bytes a = testsupport::blockRlp(1700000000, 5, {testsupport::dynamicFeeTx(7, {1, 2, 3})});
  const Bytes b = testsupport::blockRlp(1700000012, 6, {testsupport::signTx(create)});
  const Bytes blob = blobOf({a, b});
  auto ex = withDict();
  // The sizes cross-check each other: the batches of 103 and 81 bytes add up to contentSize 184,
  // and each equals the payloadSize of its block. Header and stream make 42 + 152 = 194 bytes,
  // which is less than the packed size of 224.
  EXPECT_EQ(inspect(ex.get(), blob),
            R"({"version":1,"dictChecksum":"036ced5403eea344ee6e3b2dc78f3555a71c9a1848dc693449d453252ccc692a",)"
            R"("packedSize":224,"headerSize":42,"streamSize":152,"contentSize":184,"streamForm":"compressed",)"
            R"("batches":[{"size":103},{"size":81}],"blocks":[{"payloadSize":103,"transactions":1,)"
            R"("timestamp":1700000000,"hash":"0x8eabc4e9aea51ecb84768a1256e100ae9f7caa194de57e76d0392c4c1046393e",)"
            R"("txs":[{"type":2,"sender":"0x9243e402a9d20c5bd11efd55ef245f69bd3572b5",)"
            R"("to":"0x4242424242424242424242424242424242424242","nonce":7,"value":"7","gasLimit":21048,)"
            R"("dataLength":3}]},{"payloadSize":81,"transactions":1,"timestamp":1700000012,)"
            R"("hash":"0xbb56bfd585c6e80bc89306474887fbc235ba7d4ca2ad2018afb1634b1f72b6fe",)"
            R"("txs":[{"type":0,"sender":"0x9243e402a9d20c5bd11efd55ef245f69bd3572b5","to":null,"nonce":3,)"
            R"("value":"1000000000000000000","gasLimit":100000,"dataLength":2}]}]})");
}

// Every mainnet transaction appears with its type and sender, in order.
TEST(Inspect, MainnetTransactionsAndSenders) {
  std::map<std::string, std::vector<std::string>> want;  // file -> "type sender" per tx
  for (const auto& s : testsupport::mainnetSenders()) {
    // Type 3 transactions are the blob transactions that the fixture loader strips from the
    // blocks, so their senders are not expected.
    if (s.txType != 3) want[s.file].push_back(std::to_string(s.txType) + " " + s.sender);
  }
  auto ex = withDict();
  for (const auto& file : testsupport::mainnetBlockFiles()) {
    const std::string doc = inspect(ex.get(), blobOf({testsupport::mainnetBlockWithoutBlobTxs(file)}));
    ASSERT_EQ(doc.find("ERROR"), std::string::npos) << doc;
    std::vector<std::string> got;
    // The key is matched with its opening brace, so each hit is the start of a transaction object.
    // The key text is 8 characters long and the sender's prefix 10, which gives the offsets below.
    // A sender is 42 characters: "0x" and 40 hex digits.
    for (size_t at = doc.find("{\"type\":"); at != std::string::npos; at = doc.find("{\"type\":", at + 1)) {
      const size_t type = at + 8;
      const size_t sender = doc.find("\"sender\":\"", at) + 10;
      got.push_back(doc.substr(type, doc.find(',', type) - type) + " " + doc.substr(sender, 42));
    }
    // The sender list names files without their directory, so "mainnet/x.rlp" is looked up as
    // "x.rlp". A block with no listed senders gets an empty entry, and then no transaction may be
    // found.
    const std::string name = file.substr(file.find('/') + 1);
    EXPECT_EQ(got, want[name]) << file;
    // The trailing comma closes the number, so an expected 15 cannot match a count of 150.
    EXPECT_NE(doc.find("\"transactions\":" + std::to_string(want[name].size()) + ","), std::string::npos) << file;
  }
}

// Without the dictionary, damaged, or a caller's mistake.
TEST(Inspect, FailuresAreTheDecompressors) {
  const Bytes blob = blobOf({testsupport::blockRlp(1700000000, 5, {testsupport::dynamicFeeTx(1, {})})});
  auto ex = withDict();
  std::unique_ptr<expander_ctx, Free> empty(expander_new());
  Bytes shortBlob(blob.begin(), blob.end() - 1);
  Bytes badVersion = blob;
  badVersion[0] = 0;  // read as v0
  Bytes badStream = blob;
  // Flipping all bits of one byte guarantees a change. The blob must be longer than 100 bytes for
  // this index to be valid.
  badStream[100] ^= 0xFF;
  struct Case {
    const char* name;
    expander_ctx* ex;
    const Bytes& blob;
  } cases[] = {{"no dictionary", empty.get(), blob},
               {"truncated", ex.get(), shortBlob},
               {"v0 garbage", ex.get(), badVersion},
               {"damaged stream", ex.get(), badStream}};
  // Damage need not make a blob unreadable, so the loop does not demand failure. It demands
  // agreement: where decompression succeeds inspect must too, and where it fails both must give
  // the same text.
  for (const auto& c : cases) {
    const std::string got = inspect(c.ex, c.blob);
    const std::string want = decompressError(c.ex, c.blob);
    if (want == "decompressed") {
      EXPECT_EQ(got.find("ERROR"), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(got, want) << c.name;
    }
  }
  // The loop would also accept two successes, so this pins that a missing dictionary really is an
  // error.
  EXPECT_NE(inspect(empty.get(), blob).find("dictionary not found"), std::string::npos);
  EXPECT_EQ(expander_inspect(ex.get(), nullptr, 3), nullptr);
  EXPECT_STREQ(expander_last_error(ex.get()), "invalid input: NULL pointer with length 3");
  EXPECT_EQ(expander_inspect(nullptr, blob.data(), blob.size()), nullptr);
  EXPECT_EQ(inspect(ex.get(), blob).find("ERROR"), std::string::npos);  // still usable
}

}  // namespace
