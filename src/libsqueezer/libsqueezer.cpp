// squeezer's exported C functions and their process-wide state.
//
// One mutex guards the blob maker and the last error; every function holds it
// for its whole run, except the three estimates, which compute outside it and
// take it only to record an error. What the estimates read is fixed once the
// maker exists, apart from the compressor's uncompressed-form flag, which is
// atomic. The maker is held by a shared pointer so that an estimate running
// while Init replaces the maker keeps the old one alive until it is done.
//
// Error recording: Init replaces (or clears) the last error, Write and
// CanWrite replace it on failure and keep it otherwise, the estimates join
// their failures to it, Reset clears it, and Bytes records a failed read-back
// check (it has no other way to report it). The joined estimate failures are
// kept in a bounded log: the newest 1,000 of them, behind a line counting the
// dropped ones, so a host that estimates forever without Reset stays bounded.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "blob/v1/blob_maker.hpp"
#include "common/ctext.hpp"
#include "common/error.hpp"
#include "common/error_log.hpp"
#include "squeezer.h"

#define SQUEEZER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct State {
  std::mutex lock;
  std::shared_ptr<blob::v1::BlobMaker> compressor;
  common::ErrorLog lastError;
};

State& state() {
  static State s;
  return s;
}

const common::Error& notInitialised() {
  static const common::Error e("squeezer is not initialised: call Init first");
  return e;
}

bool validInput(const char* input, int inputLength) { return inputLength >= 0 && (input != nullptr || inputLength == 0); }

common::ByteView view(const char* input, int inputLength) {
  return {reinterpret_cast<const uint8_t*>(input), static_cast<size_t>(inputLength)};
}

bool write(char* input, int inputLength, bool forceReset) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.compressor) {
    s.lastError.replace(notInitialised());
    return false;
  }
  if (!validInput(input, inputLength)) {
    s.lastError.replace(common::Error("invalid input: NULL pointer or negative length"));
    return false;
  }
  auto r = s.compressor->Write(view(input, inputLength), forceReset);
  if (!r) {
    s.lastError.replace(r.error());
    return false;
  }
  return *r;
}

// The estimates' common shape: copy the input, compute outside the lock, and
// join a failure to the last error.
template <typename F>
int estimate(char* input, int inputLength, F&& compute) {
  State& s = state();
  std::shared_ptr<blob::v1::BlobMaker> maker;
  {
    std::lock_guard<std::mutex> g(s.lock);
    maker = s.compressor;
  }
  common::Error err;
  int64_t size = -1;
  if (!maker) {
    err = notInitialised();
  } else if (!validInput(input, inputLength)) {
    err = common::Error("invalid input: NULL pointer or negative length");
  } else {
    const common::Bytes copy(view(input, inputLength).begin(), view(input, inputLength).end());
    auto r = compute(*maker, common::ByteView(copy));
    if (r) {
      size = *r;
    } else {
      err = r.error();
    }
  }
  if (!err) return static_cast<int>(size);
  std::lock_guard<std::mutex> g(s.lock);
  s.lastError.append(err);
  return -1;
}

}  // namespace

SQUEEZER_EXPORT bool Init(int64_t dataLimit, char* dictPath) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto maker = blob::v1::BlobMaker::NewBlobMaker(dataLimit, dictPath ? dictPath : "");
  if (!maker) {
    s.compressor.reset();
    s.lastError.replace(maker.error());
    return false;
  }
  s.compressor = std::shared_ptr<blob::v1::BlobMaker>(std::move(maker).value());
  s.lastError.clear();
  return true;
}

SQUEEZER_EXPORT void Reset(void) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.lastError.clear();
  if (s.compressor) s.compressor->Reset();
}

SQUEEZER_EXPORT bool Write(char* input, int inputLength) { return write(input, inputLength, false); }

SQUEEZER_EXPORT bool CanWrite(char* input, int inputLength) { return write(input, inputLength, true); }

SQUEEZER_EXPORT char* Error(void) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return common::mallocText(s.lastError.error());
}

SQUEEZER_EXPORT void StartNewBatch(void) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.compressor) s.compressor->StartNewBatch();
}

SQUEEZER_EXPORT int64_t Len(void) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.compressor ? s.compressor->Len() : 0;
}

SQUEEZER_EXPORT void Bytes(char* dataOut) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.compressor) {
    s.lastError.replace(notInitialised());
    return;
  }
  auto blob = s.compressor->Bytes();
  if (!blob) {
    s.lastError.replace(blob.error());
    return;
  }
  if (blob->empty()) return;
  if (dataOut == nullptr) {
    s.lastError.replace(common::Error("invalid output buffer: NULL pointer"));
    return;
  }
  std::memcpy(dataOut, blob->data(), blob->size());
}

SQUEEZER_EXPORT int WorstCompressedBlockSize(char* input, int inputLength) {
  return estimate(input, inputLength, [](const blob::v1::BlobMaker& m, common::ByteView in) -> common::Result<int64_t> {
    auto r = m.WorstCompressedBlockSize(in);
    if (!r) return r.error();
    return r->size;
  });
}

SQUEEZER_EXPORT int WorstCompressedTxSize(char* input, int inputLength) {
  return estimate(input, inputLength,
                  [](const blob::v1::BlobMaker& m, common::ByteView in) { return m.WorstCompressedTxSize(in); });
}

SQUEEZER_EXPORT int RawCompressedSize(char* input, int inputLength) {
  return estimate(input, inputLength,
                  [](const blob::v1::BlobMaker& m, common::ByteView in) { return m.RawCompressedSize(in); });
}
