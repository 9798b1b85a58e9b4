// SPDX-License-Identifier: Apache-2.0
#include "blob/v1/senders.hpp"

#include <fmt/format.h>

#include <cstring>

#include "blob/v1/encode.hpp"
#include "ethereum/codec.hpp"
#include "ethereum/signature.hpp"
#include "ethereum/tx_encoding.hpp"

namespace blob::v1 {

using common::Error;

// Recovers transaction senders on worker threads, remembers them in a cache of two generations,
// and writes block payloads from the results. runMu_ admits one run or thread change at a time,
// mu_ guards the state shared with sleeping workers, and next_ hands out the indices of a run. The
// calling thread takes indices too. RecoverSenders asks the cache first and gives only the misses
// to the pool; its output, one entry per transaction, is what EncodeBlockWithSenders expects.
SenderPool::~SenderPool() { stopWorkers(); }

void SenderPool::stopWorkers() {
  {
    // Setting the flag under the lock keeps a worker from missing it between testing its wait
    // condition and falling asleep.
    const std::lock_guard lock(mu_);
    stop_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_) t.join();
  workers_.clear();
  // Cleared once all workers are joined; otherwise threads started later by SetThreads would exit
  // at once.
  stop_ = false;
}

Error SenderPool::SetThreads(int n) {
  if (n < 1 || n > kMaxThreads) {
    return common::errorf(common::ErrorCode::InvalidArgument, "recovery threads must be between 1 and {}, got {}",
                          kMaxThreads, n);
  }
  // Waits for a run in progress, so the workers are never replaced under it.
  const std::lock_guard run(runMu_);
  if (n == Threads()) return {};
  stopWorkers();
  uint64_t start = 0;
  {
    const std::lock_guard lock(mu_);
    // Read before the threads exist. A worker that read it by itself could start after the next
    // run had raised it, take that run as seen and sleep, and the run would wait for it forever.
    start = generation_;
  }
  // Starts n - 1 threads, since the caller of a run is the remaining one: 4 means 3 workers.
  for (int k = 1; k < n; ++k) {
    workers_.emplace_back([this, start] {
      uint64_t seen = start;
      work(seen);
    });
  }
  return {};
}

void SenderPool::drain() noexcept {
  // Each index goes to exactly one thread. Relaxed order is enough because count_ and job_ are
  // published under mu_. A job must not throw, as this function is noexcept.
  for (size_t i = next_.fetch_add(1, std::memory_order_relaxed); i < count_;
       i = next_.fetch_add(1, std::memory_order_relaxed)) {
    (*job_)(i);
  }
}

void SenderPool::work(uint64_t& seen) {
  std::unique_lock lock(mu_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
    if (stop_) return;
    seen = generation_;
    lock.unlock();
    drain();
    lock.lock();
    // Every worker checks out of the run, even one that found no index left; the caller waits for
    // this count.
    if (--busy_ == 0) done_.notify_one();
  }
}

void SenderPool::Run(size_t count, const std::function<void(size_t)>& job) {
  const std::lock_guard run(runMu_);
  runLocked(count, job);
}

bool SenderPool::TryRun(size_t count, const std::function<void(size_t)>& job) {
  const std::unique_lock run(runMu_, std::try_to_lock);
  // Nothing has run when this returns false, so the caller still has all the work to do.
  if (!run.owns_lock()) return false;
  runLocked(count, job);
  return true;
}

void SenderPool::runLocked(size_t count, const std::function<void(size_t)>& job) {
  const bool parallel = !workers_.empty() && count >= 2;
  {
    const std::lock_guard lock(mu_);
    count_ = count;
    job_ = &job;
    next_.store(0, std::memory_order_relaxed);
    busy_ = parallel ? workers_.size() : 0;
    // The new generation is what wakes the workers, so the job, the count and busy_ are set under
    // the same lock.
    if (parallel) ++generation_;
  }
  if (parallel) wake_.notify_all();
  drain();
  std::unique_lock lock(mu_);
  // The job belongs to the caller, so returning before the last worker has finished would leave it
  // a dangling pointer.
  done_.wait(lock, [&] { return busy_ == 0; });
  count_ = 0;
  job_ = nullptr;
}

namespace {

void recoverInto(const ethereum::Transaction& tx, RecoveredSender& out) {
  auto r = ethereum::GetFrom(tx);
  if (r) {
    out.from = *r;
    out.err = {};
  } else {
    out.err = r.error();
  }
}

}  // namespace

void SenderPool::Recover(std::span<const ethereum::Transaction> txs, std::vector<RecoveredSender>& out) {
  out.assign(txs.size(), RecoveredSender{});
  Run(txs.size(), [&](size_t i) { recoverInto(txs[i], out[i]); });
}

SenderCache::Key SenderCache::KeyOf(const ethereum::Transaction& tx) {
  common::Bytes bytes = ethereum::EncodeTransactionRlp(tx);
  const bool typed = tx.Type() != ethereum::kLegacyTxType;
  const bool chainId = std::visit(
      [](const auto& t) {
        if constexpr (requires { t.ChainID; }) {
          return t.ChainID.has_value();
        } else {
          return false;
        }
      },
      tx.Inner());
  // The extra byte records which optional values are set, so that transactions differing only in
  // this get different keys. A typed transaction with chain id, V and R but no S gets 1 + 2 + 4 =
  // 7.
  bytes.push_back(
      static_cast<uint8_t>((typed && chainId ? 1 : 0) | (tx.V() ? 2 : 0) | (tx.R() ? 4 : 0) | (tx.S() ? 8 : 0)));
  return common::Sha256::digest(bytes);
}

size_t SenderCache::KeyHash::operator()(const Key& k) const noexcept {
  // The key is a SHA-256 digest, so its first bytes are already spread evenly enough for a table.
  size_t h;
  std::memcpy(&h, k.data(), sizeof h);
  return h;
}

bool SenderCache::Find(const Key& k, ethereum::EthAddress& out) const {
  const std::lock_guard lock(mu_);
  if (auto it = current_.find(k); it != current_.end()) {
    out = it->second;
    return true;
  }
  // A hit here is not moved to the current generation, so it is lost at the next rotation.
  if (auto it = previous_.find(k); it != previous_.end()) {
    out = it->second;
    return true;
  }
  return false;
}

void SenderCache::Put(const Key& k, const ethereum::EthAddress& from) {
  const std::lock_guard lock(mu_);
  // A full generation replaces the previous one, whose entries are dropped together. This bounds
  // the cache at two generations without tracking the use of each entry.
  if (current_.size() >= kGeneration) {
    previous_ = std::move(current_);
    current_.clear();
  }
  current_.emplace(k, from);
}

void RecoverSenders(std::span<const ethereum::Transaction> txs, SenderCache& cache, SenderPool* pool,
                    std::vector<RecoveredSender>& out, bool ifIdle) {
  out.assign(txs.size(), RecoveredSender{});
  // Keys and cache look-ups first, on this thread (a hash of each
  // transaction: microseconds); the misses are the work worth threads.
  std::vector<size_t> misses;
  std::vector<SenderCache::Key> keys;
  for (size_t i = 0; i < txs.size(); ++i) {
    SenderCache::Key key = SenderCache::KeyOf(txs[i]);
    if (cache.Find(key, out[i].from)) continue;
    misses.push_back(i);
    keys.push_back(key);
  }
  // Safe to run in parallel: each k writes its own slot of out, and Put takes the cache's lock.
  // Failures are not cached, so they are tried again next time.
  const std::function<void(size_t)> job = [&](size_t k) {
    const size_t i = misses[k];
    recoverInto(txs[i], out[i]);
    if (!out[i].err) cache.Put(keys[k], out[i].from);
  };
  const size_t count = misses.size();
  // Waking the workers costs about what one recovery does: a block with few
  // misses is faster on this thread alone.
  const bool threads = pool != nullptr && pool->Threads() > 1 && count >= kMinParallelRecoveries;
  if (threads && !ifIdle) {
    // With ifIdle set, the branch below is taken instead: a busy pool makes this thread do the
    // work rather than wait.
    pool->Run(count, job);
  } else if (!threads || !pool->TryRun(count, job)) {
    for (size_t k = 0; k < count; ++k) job(k);
  }
}

Error EncodeTxWithCache(const ethereum::Transaction& tx, SenderCache& cache, common::Bytes& w) {
  const SenderCache::Key key = SenderCache::KeyOf(tx);
  ethereum::EthAddress from{};
  if (!cache.Find(key, from)) {
    auto r = ethereum::GetFrom(tx);
    if (!r) return r.error();
    from = *r;
    cache.Put(key, from);
  }
  // Marks the end of the output so that a failed encoding also takes back the sender written
  // before it.
  const size_t mark = w.size();
  w.insert(w.end(), from.begin(), from.end());
  if (auto e = ethereum::AppendTxForSigning(w, tx)) {
    w.resize(mark);
    return e;
  }
  return {};
}

Error EncodeBlockWithSenders(const ethereum::Block& block, std::span<const RecoveredSender> senders, common::Bytes& w) {
  const auto& txs = block.Transactions;
  PutBlockPayloadHead(block, w);
  for (size_t i = 0; i < txs.size(); ++i) {
    const auto wrap = [i](const Error& e) {
      return Error::wrap(fmt::format("could not encode transaction #{}: ", i), e);
    };
    // senders must hold an entry for every transaction, in block order. On an error, w keeps the
    // payload head and the transactions before the failed one.
    if (senders[i].err) return wrap(senders[i].err);
    const size_t mark = w.size();
    w.insert(w.end(), senders[i].from.begin(), senders[i].from.end());
    if (auto e = ethereum::AppendTxForSigning(w, txs[i])) {
      w.resize(mark);
      return wrap(e);
    }
  }
  return {};
}

}  // namespace blob::v1
