// SPDX-License-Identifier: Apache-2.0
// The error codes of both context interfaces: one table of real failures,
// each with the code squeezer_last_error_code / expander_last_error_code (or
// the code argument of squeezer_new_with_code) reports beside its text, and
// code 0 again after the next call that succeeds.
#define BLOBCODEC_NO_LEGACY_API
#include "blobcodec_errors.h"
#include "expander.h"
#include "squeezer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "blob/v1/header.hpp"
#include "common/file.hpp"
#include "contexts.hpp"
#include "dictionary/checksum.hpp"
#include "ethereum/types.hpp"
#include "lzss/priming.hpp"
#include "packing/packing.hpp"
#include "support/blocks.hpp"
#include "support/fixtures.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

using capi_test::Expander;
using capi_test::kDict;
using capi_test::Squeezer;

// What one failing call reported.
struct Outcome {
  // Starts as OK, so an Outcome that nobody fills in cannot match a case that wants an error.
  int code = BLOBCODEC_OK;
  std::string text;
};

// Must be called right after the failing call, since a later success sets the code back to 0. The
// text is copied, so the Outcome outlives the context. A missing text becomes an empty string,
// because std::string cannot be built from a null pointer. A null context is allowed: one case
// below passes it on purpose.
Outcome ofSqueezer(const squeezer_ctx* c) {
  const char* t = squeezer_last_error(c);
  return {squeezer_last_error_code(c), t ? t : ""};
}
Outcome ofExpander(const expander_ctx* c) {
  const char* t = expander_last_error(c);
  return {expander_last_error_code(c), t ? t : ""};
}

// A squeezer that failed to be made: the code and text squeezer_new_with_code gave.
Outcome newFailure(int64_t limit, const std::string& path) {
  char* err = nullptr;
  // Preset to -1, which is no expected code, so a call that leaves the argument untouched is
  // noticed.
  int code = -1;
  squeezer_ctx* c = squeezer_new_with_code(limit, path.c_str(), &err, &code);
  Outcome o{code, err ? err : ""};
  // Freed only after its text was copied into the Outcome.
  squeezer_string_free(err);
  squeezer_free(c);
  if (c != nullptr) o.code = -1;  // made: not a failure
  return o;
}

// Makes the context most cases start from: limit 131072 and the bundled dictionary. It also checks
// that a successful creation reports code OK, overwriting the -1 set beforehand.
Squeezer newSqueezer() {
  char* err = nullptr;
  int code = -1;
  Squeezer s(squeezer_new_with_code(131072, kDict.c_str(), &err, &code));
  EXPECT_NE(s, nullptr) << (err ? err : "");
  EXPECT_EQ(code, BLOBCODEC_OK);
  squeezer_string_free(err);
  return s;
}

// Without the dictionary, the expander can be used to provoke load failures and the
// dictionary-not-found error.
Expander newExpander(bool withDict) {
  Expander e(expander_new());
  if (withDict) {
    EXPECT_EQ(expander_load_dictionaries(e.get(), kDict.c_str()), 1);
  }
  return e;
}

// A squeezer call on a fresh context that must fail; afterwards a successful
// call must report code 0 again.
Outcome squeezerCall(const std::function<int64_t(squeezer_ctx*)>& call) {
  Squeezer s = newSqueezer();
  EXPECT_EQ(call(s.get()), -1);
  // Copied before the next call, because that success clears the code. squeezer_start_new_batch is
  // the success used, as it needs no block and works on an empty blob.
  const Outcome o = ofSqueezer(s.get());
  EXPECT_EQ(squeezer_start_new_batch(s.get()), 0);
  EXPECT_EQ(squeezer_last_error_code(s.get()), BLOBCODEC_OK) << "after a call that succeeded";
  return o;
}

Outcome expanderCall(bool withDict, const std::function<int64_t(expander_ctx*)>& call) {
  Expander e = newExpander(withDict);
  EXPECT_EQ(call(e.get()), -1);
  const Outcome o = ofExpander(e.get());
  // Adding an empty dictionary from a null pointer succeeds with 0, which makes it a handy
  // successful call whether or not a dictionary was loaded.
  EXPECT_EQ(expander_add_dictionary(e.get(), nullptr, 0), 0);
  EXPECT_EQ(expander_last_error_code(e.get()), BLOBCODEC_OK) << "after a call that succeeded";
  return o;
}

int write(squeezer_ctx* s, const Bytes& b) { return squeezer_write(s, b.data(), b.size()); }

// Sixteen bytes of output are enough because the callers expect a failure before any result is
// delivered.
int64_t decompress(expander_ctx* e, const Bytes& blob) {
  uint8_t out[16];
  return expander_decompress(e, blob.data(), blob.size(), out, sizeof out);
}

// A block whose one transaction has no valid signature (R = 0).
Bytes badSignatureBlock() {
  ethereum::Transaction tx = testsupport::dynamicFeeTx(0, {});
  // The variant inside the transaction is changed in place, so every other field stays as
  // dynamicFeeTx made it and only the signature is bad.
  std::get<ethereum::DynamicFeeTx>(tx.Inner()).R = ethereum::BigInt::fromU64(0);
  return testsupport::blockRlp(1700000000, 1, {tx});
}

// A v1 blob for the bundled dictionary whose stream is `stream`.
Bytes blobWithStream(const Bytes& stream, int64_t batch) {
  // The header carries the version 1 checksum, which is taken over the augmented dictionary and
  // not over the file's bytes. With a match the expander finds its dictionary and goes on to the
  // stream, where the wanted failure lies. The header is serialised first and the stream follows
  // it as additional input to the packer. The batch size is not compared with the stream, so a
  // case can make the two disagree.
  auto dict = common::readFile(kDict);
  EXPECT_TRUE(dict.ok());
  auto sum = dictionary::Checksum(lzss::AugmentDict(*dict), 1);
  EXPECT_TRUE(sum.ok());
  blob::v1::Header h;
  std::copy(sum->begin(), sum->end(), h.DictChecksum.begin());
  h.BatchSizes = {batch};
  common::Bytes head;
  common::VectorWriter w(head);
  EXPECT_FALSE(h.WriteTo(w).err);
  common::Bytes out;
  EXPECT_TRUE(packing::PackAlign(out, head, 254, packing::WithAdditionalInput({common::ByteView(stream)})).ok());
  return out;
}

// A blob the compressor wrote, for the bundled dictionary.
Bytes realBlob() {
  Squeezer s = newSqueezer();
  const Bytes block = testsupport::mainnetBlockWithoutBlobTxs("mainnet/14764013.rlp");
  EXPECT_EQ(write(s.get(), block), 1);
  // The length is asked for after the write, so the buffer has exactly the size that
  // squeezer_bytes needs.
  Bytes blob(static_cast<size_t>(squeezer_len(s.get())));
  EXPECT_EQ(squeezer_bytes(s.get(), blob.data(), blob.size()), 0);
  return blob;
}

// oom_probe (a fresh process) makes a squeezer in an address space too small
// for the compressor's tables and exits with the code it got.
Outcome outOfMemory() {
  // The probe answers in two ways: the first line it prints is the error text, and its exit status
  // is the error code. If no line can be read the text stays empty.
  const std::string cmd = std::string(OOM_PROBE) + " " + kDict;
  FILE* p = popen(cmd.c_str(), "r");
  char line[256] = {0};
  if (p == nullptr || std::fgets(line, sizeof line, p) == nullptr) line[0] = 0;
  // pclose waits for the probe and returns its wait status, from which the exit code is taken
  // below. A probe ended by a signal gives -1, which matches no expected code.
  const int status = p == nullptr ? -1 : pclose(p);
  std::string text(line);
  // The newline is dropped because the test compares the whole text.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// GCC announces the sanitizers through macros and Clang through __has_feature. The second test is
// nested because a compiler without __has_feature could not parse it in a condition.
bool underSanitizer() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return true;
#endif
#endif
  return false;
}

// One row of the table. The run function sets up its own context and returns what was reported.
// The text is compared only up to the length of textPrefix, so rows can leave out paths, checksums
// and sizes that vary; an empty prefix accepts any text.
struct Case {
  const char* name;
  int want;
  std::string textPrefix;
  std::function<Outcome()> run;
};

TEST(ErrorCodes, EveryClassFromARealFailure) {
  // One byte more than the 4194304 allowed for a dictionary. The rows that use it capture it by
  // reference, so it has to outlive the table.
  const Bytes huge(4194305, 0x11);
  const std::vector<Case> cases = {
      {"limit below the smallest blob", BLOBCODEC_ERROR_INVALID_ARGUMENT, "blob limit 10 is too small",
       [] { return newFailure(10, kDict); }},
      {"NULL block", BLOBCODEC_ERROR_INVALID_ARGUMENT, "invalid input: NULL pointer with length 5",
       [] { return squeezerCall([](squeezer_ctx* s) { return squeezer_write(s, nullptr, 5); }); }},
      {"recovery threads out of range", BLOBCODEC_ERROR_INVALID_ARGUMENT, "recovery threads must be between 1 and 64",
       [] { return squeezerCall([](squeezer_ctx* s) { return squeezer_set_recovery_threads(s, 0); }); }},
      {"output buffer too small", BLOBCODEC_ERROR_INVALID_ARGUMENT, "output buffer too small",
       [] {
         // The write comes first so that the blob has content, and a one-byte buffer is then
         // certain to be too small.
         return squeezerCall([](squeezer_ctx* s) {
           (void)write(s, testsupport::mainnetBlockWithoutBlobTxs("mainnet/14764013.rlp"));
           uint8_t one[1];
           return squeezer_bytes(s, one, sizeof one);
         });
       }},
      {"NULL output buffer", BLOBCODEC_ERROR_INVALID_ARGUMENT, "invalid output buffer: NULL pointer",
       [] {
         // The blob is a single zero byte, yet the expected error is about the output buffer: the
         // null pointer with capacity 8 is reported ahead of any fault in the blob.
         return expanderCall(true, [](expander_ctx* e) {
           const uint8_t b[1] = {0};
           return expander_decompress(e, b, 1, nullptr, 8);
         });
       }},
      {"NULL context", BLOBCODEC_ERROR_INVALID_ARGUMENT, "squeezer: NULL context", [] { return ofSqueezer(nullptr); }},
      {"missing dictionary file", BLOBCODEC_ERROR_DICTIONARY, "open /nonexistent/dict.bin: no such file",
       [] { return newFailure(131072, "/nonexistent/dict.bin"); }},
      {"dictionary path is a folder", BLOBCODEC_ERROR_DICTIONARY, "read /: is a directory",
       [] { return newFailure(131072, "/"); }},
      {"dictionary bytes too large", BLOBCODEC_ERROR_DICTIONARY, "dict size must be <= 4194304",
       [&] {
         char* err = nullptr;
         int code = -1;
         squeezer_ctx* c = squeezer_new_from_dictionary_with_code(131072, huge.data(), huge.size(), &err, &code);
         // If a context was made after all, the code becomes -1 and the row fails.
         Outcome o{c == nullptr ? code : -1, err ? err : ""};
         squeezer_string_free(err);
         squeezer_free(c);
         return o;
       }},
      {"expander: missing dictionary file", BLOBCODEC_ERROR_DICTIONARY, "open missing.bin: no such file",
       [] {
         return expanderCall(false, [](expander_ctx* e) { return expander_load_dictionaries(e, "missing.bin"); });
       }},
      {"expander: dictionary too large", BLOBCODEC_ERROR_DICTIONARY, "dictionary of 4194305 bytes is larger",
       [&] {
         return expanderCall(false,
                             [&](expander_ctx* e) { return expander_add_dictionary(e, huge.data(), huge.size()); });
       }},
      {"blob names an unknown dictionary", BLOBCODEC_ERROR_DICTIONARY_NOT_FOUND,
       "dictionary not found: blob v1 needs the dictionary with checksum ",
       [] {
         // A valid blob made with the bundled dictionary is given to an expander that has none
         // loaded, so the missing dictionary is the only reason to fail.
         const Bytes blob = realBlob();
         return expanderCall(false, [&](expander_ctx* e) { return decompress(e, blob); });
       }},
      {"bad RLP", BLOBCODEC_ERROR_INVALID_BLOCK, "when decoding input RLP block: ",
       [] { return squeezerCall([](squeezer_ctx* s) {
              // In RLP, 0xc3 opens a list with three bytes of payload, but only two follow.
              return write(s, Bytes{0xc3, 0x01, 0x02});
            }); }},
      {"bad signature", BLOBCODEC_ERROR_INVALID_BLOCK, "when re-encoding block for compression: ",
       [] { return squeezerCall([](squeezer_ctx* s) { return write(s, badSignatureBlock()); }); }},
      {"blob transaction", BLOBCODEC_ERROR_INVALID_BLOCK, "when re-encoding block for compression: ",
       [] {
         return squeezerCall([](squeezer_ctx* s) {
           // Read straight from the fixture, so its blob transactions are still there, unlike in
           // blocks from mainnetBlockWithoutBlobTxs.
           auto b = common::readFile(testsupport::fixturePath("mainnet/22162263.rlp"));
           return write(s, *b);
         });
       }},
      {"estimate of a bad transaction", BLOBCODEC_ERROR_INVALID_BLOCK, "",
       [] {
         return squeezerCall([](squeezer_ctx* s) {
           // A type byte of 5 followed by an empty list, which does not decode as a transaction.
           // Only the code is checked, as the row's prefix is empty.
           const uint8_t tx[] = {0x05, 0xc0};
           return squeezer_worst_compressed_tx_size(s, tx, sizeof tx);
         });
       }},
      {"estimate input larger than any blob", BLOBCODEC_ERROR_BLOCK_TOO_LARGE, "input size must be <= 262144",
       [] {
         return squeezerCall([](squeezer_ctx* s) {
           // One byte over the bound of 262144.
           const Bytes data(262145, 0x22);
           return squeezer_raw_compressed_size(s, data.data(), data.size());
         });
       }},
      {"block that fits no empty blob of the limit", BLOBCODEC_ERROR_BLOCK_TOO_LARGE,
       "block does not fit an empty blob: it needs ",
       [] {
         char* err = nullptr;
         // This row makes its own squeezer because newSqueezer fixes the limit at 131072. With a
         // limit of 200 the block cannot fit even an empty blob, so write answers -1, an error,
         // and not 0, which means full.
         Squeezer s(squeezer_new(200, kDict.c_str(), &err));
         squeezer_string_free(err);
         EXPECT_EQ(write(s.get(), testsupport::mainnetBlockWithoutBlobTxs("mainnet/14764013.rlp")), -1);
         return ofSqueezer(s.get());
       }},
      {"dictionary path is a FIFO", BLOBCODEC_ERROR_DICTIONARY, "open ",
       [] {
         // mkdtemp writes the unique name over the X characters, so this must be a writable array
         // and not a string literal. The name differs on each run, which is why the row's prefix
         // stops after "open ".
         char dir[] = "/tmp/blobcodec-fifo-XXXXXX";
         EXPECT_NE(mkdtemp(dir), nullptr);
         const std::string fifo = std::string(dir) + "/dict";
         EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
         Outcome o = newFailure(131072, fifo);
         // The FIFO goes first, because rmdir removes only empty directories.
         std::remove(fifo.c_str());
         rmdir(dir);
         return o;
       }},
      {"blob whose batch outruns its content", BLOBCODEC_ERROR_CORRUPT_BLOB,
       "could not read the prefix byte of the tx #0",
       [] {
         // The batch claims 10 bytes while the stream is 6 bytes long, so the content ends before
         // the first transaction can be read.
         const Bytes blob = blobWithStream({0x00, 0x01, 0x01, 1, 2, 3}, 10);
         return expanderCall(true, [&](expander_ctx* e) { return decompress(e, blob); });
       }},
      {"stream of another version", BLOBCODEC_ERROR_UNSUPPORTED_VERSION,
       "failed to decompress blob body: unsupported compressor version",
       [] {
         // The batch size of 3 agrees with the three bytes at the end, so the failure comes from
         // the stream's opening bytes and not from its length.
         const Bytes blob = blobWithStream({0x00, 0x02, 0x00, 1, 2, 3}, 3);
         return expanderCall(true, [&](expander_ctx* e) { return decompress(e, blob); });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = c.run();
    EXPECT_EQ(o.code, c.want) << blobcodec_error_name(o.code) << ": " << o.text;
    // rfind with position 0 looks only at the start of the text, so this is a starts-with check.
    EXPECT_EQ(o.text.rfind(c.textPrefix, 0), 0u) << o.text;
  }
}

// Reading a file fails after it opened (Linux: /proc/self/mem cannot be read
// at offset 0), and memory running out while a squeezer is made.
TEST(ErrorCodes, IoAndOutOfMemory) {
#ifdef __linux__
  const Outcome io = newFailure(131072, "/proc/self/mem");
  EXPECT_EQ(io.code, BLOBCODEC_ERROR_IO) << io.text;
  EXPECT_EQ(io.text, "read /proc/self/mem: input/output error");
  // The same unreadable file through the expander, to show that both libraries tell an I/O error
  // from a dictionary error.
  const Outcome exIo =
      expanderCall(false, [](expander_ctx* e) { return expander_load_dictionaries(e, "/proc/self/mem"); });
  EXPECT_EQ(exIo.code, BLOBCODEC_ERROR_IO) << exIo.text;
  // Placed after the I/O checks so that those still run in sanitizer builds; GTEST_SKIP leaves the
  // test at once.
  if (underSanitizer()) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  const Outcome oom = outOfMemory();
  EXPECT_EQ(oom.code, BLOBCODEC_ERROR_OUT_OF_MEMORY) << oom.text;
  EXPECT_EQ(oom.text, "squeezer: out of memory");
#else
  GTEST_SKIP() << "needs /proc/self/mem and RLIMIT_AS";
#endif
}

TEST(ErrorCodes, Names) {
  EXPECT_STREQ(blobcodec_error_name(BLOBCODEC_OK), "ok");
  EXPECT_STREQ(blobcodec_error_name(BLOBCODEC_ERROR_DICTIONARY_NOT_FOUND), "dictionary not found for the blob");
  EXPECT_STREQ(blobcodec_error_name(BLOBCODEC_ERROR_CORRUPT_BLOB), "corrupt blob");
  EXPECT_STREQ(blobcodec_error_name(BLOBCODEC_ERROR_INTERNAL), "internal error");
  // A number outside the known codes still gets a text and not a null pointer.
  EXPECT_STREQ(blobcodec_error_name(99), "unknown error code");
  // The expander, like the squeezer in the table above, reports a null context as an invalid
  // argument.
  EXPECT_EQ(expander_last_error_code(nullptr), BLOBCODEC_ERROR_INVALID_ARGUMENT);
}

}  // namespace
