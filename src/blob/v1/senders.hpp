// SPDX-License-Identifier: Apache-2.0
// Sender recovery of a block's transactions on several threads, for the blob
// maker's payload encoding.
//
// SenderPool keeps n - 1 worker threads (none for n = 1, the default: then
// nothing here ever starts a thread). Run hands out indexes through one
// atomic counter to the workers and the calling thread, each job storing its
// result in its own slot (for a block: a transaction's cache key, cache
// look-up and, on a miss, GetFrom), and returns when every job is done.
// EncodeBlockWithSenders then writes the payload exactly as
// EncodeBlockForCompression does, taking the senders from the slots: the
// transactions are walked in order, so the first one that fails (recovery,
// then signing payload, as in the sequential encoding) gives the error.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/error.hpp"
#include "common/io.hpp"
#include "common/keccak.hpp"
#include "common/sha256.hpp"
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
  [[nodiscard]] int Threads() const noexcept { return static_cast<int>(workers_.size()) + 1; }

  // Runs job(i) for every i in [0, count), spread over the threads; returns
  // when all are done. Jobs write only their own results. One run at a time:
  // a second caller waits for the first.
  void Run(size_t count, const std::function<void(size_t)>& job);
  // Run, only when no other run is under way (false: nothing was run).
  [[nodiscard]] bool TryRun(size_t count, const std::function<void(size_t)>& job);
  // out[i] = the sender of txs[i] or its error, for every i.
  void Recover(std::span<const ethereum::Transaction> txs, std::vector<RecoveredSender>& out);

 private:
  void stopWorkers();
  void runLocked(size_t count, const std::function<void(size_t)>& job);
  void work(uint64_t& seen);
  void drain() noexcept;

  std::vector<std::thread> workers_;
  std::mutex runMu_;  // held by a run and by SetThreads
  std::mutex mu_;
  std::condition_variable wake_, done_;
  uint64_t generation_ = 0;  // one per job
  bool stop_ = false;
  size_t busy_ = 0;  // workers still on the current job
  // The current job.
  size_t count_ = 0;
  const std::function<void(size_t)>* job_ = nullptr;
  std::atomic<size_t> next_{0};
};

// Senders already recovered, shared by the maker's Writes and its estimates
// (which may run on other threads: one mutex guards the maps). The key is
// SHA-256 (four times faster than Keccak-256 here, and as collision-resistant)
// of the transaction's canonical RLP (signature included) and which of its
// optional values (chain id, V, R, S) are present, so it stands for the whole
// record, and GetFrom depends on nothing else. Only successes
// are kept. Two generations of kGeneration entries: when the current one is
// full it becomes the previous one, so recent senders stay.
class SenderCache {
 public:
  static constexpr size_t kGeneration = 4096;
  using Key = common::Hash32;

  static Key KeyOf(const ethereum::Transaction& tx);
  bool Find(const Key& k, ethereum::EthAddress& out) const;
  void Put(const Key& k, const ethereum::EthAddress& from);

 private:
  struct KeyHash {
    size_t operator()(const Key& k) const noexcept;
  };
  mutable std::mutex mu_;
  std::unordered_map<Key, ethereum::EthAddress, KeyHash> current_, previous_;
};

// Every transaction's sender: from the cache, else recovered and then cached.
// The cache is asked on this thread; the misses are recovered on the pool's
// threads when there are at least kMinParallelRecoveries of them, else (or
// without a pool) on this one. With ifIdle, a pool busy with another run is
// not waited for: this thread recovers alone.
inline constexpr size_t kMinParallelRecoveries = 8;
void RecoverSenders(std::span<const ethereum::Transaction> txs, SenderCache& cache, SenderPool* pool,
                    std::vector<RecoveredSender>& out, bool ifIdle = false);

// The transaction entry (sender, signing payload) as EncodeTxForCompression
// writes it, the sender taken from the cache or recovered and cached.
common::Error EncodeTxWithCache(const ethereum::Transaction& tx, SenderCache& cache, common::Bytes& w);

// The block payload (see encode.hpp) with the senders given per transaction.
common::Error EncodeBlockWithSenders(const ethereum::Block& block, std::span<const RecoveredSender> senders,
                                     common::Bytes& w);

}  // namespace blob::v1
