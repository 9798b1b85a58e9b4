// Sender recovery of a block's transactions on several threads, for the blob
// maker's payload encoding.
//
// SenderPool keeps n - 1 worker threads (none for n = 1, the default: then
// nothing here ever starts a thread). Recover hands out transaction indexes
// through one atomic counter to the workers and the calling thread, each
// storing GetFrom of its transactions in its own slot, and returns when every
// slot is filled. EncodeBlockWithSenders then writes the payload exactly as
// EncodeBlockForCompression does, taking the senders from the slots: the
// transactions are walked in order, so the first one that fails (recovery,
// then signing payload, as in the sequential encoding) gives the error.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "common/error.hpp"
#include "common/io.hpp"
#include "ethereum/types.hpp"

namespace blob::v1 {

struct RecoveredSender {
  ethereum::EthAddress from{};
  common::Error err;
};

class SenderPool {
 public:
  static constexpr int kMaxThreads = 64;

  SenderPool() = default;
  SenderPool(const SenderPool&) = delete;
  SenderPool& operator=(const SenderPool&) = delete;
  ~SenderPool();

  // 1..kMaxThreads threads in all (the caller's included); stops or starts
  // workers to match. Out of range: an error, nothing changes.
  common::Error SetThreads(int n);
  int Threads() const noexcept { return static_cast<int>(workers_.size()) + 1; }

  // out[i] = the sender of txs[i] or its error, for every i.
  void Recover(std::span<const ethereum::Transaction> txs, std::vector<RecoveredSender>& out);

 private:
  void stopWorkers();
  void work(uint64_t& seen);
  void drain() noexcept;

  std::vector<std::thread> workers_;
  std::mutex mu_;
  std::condition_variable wake_, done_;
  uint64_t generation_ = 0;  // one per job
  bool stop_ = false;
  size_t busy_ = 0;  // workers still on the current job
  // The current job.
  std::span<const ethereum::Transaction> txs_;
  RecoveredSender* out_ = nullptr;
  std::atomic<size_t> next_{0};
};

// The block payload (see encode.hpp) with the senders given per transaction.
common::Error EncodeBlockWithSenders(const ethereum::Block& block, std::span<const RecoveredSender> senders,
                                     common::Bytes& w);

}  // namespace blob::v1
