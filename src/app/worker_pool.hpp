// A pool that starts another thread whenever every thread is busy, up to a
// safety cap, and lets idle threads retire, except the first `kept` ones,
// which wait for work for as long as the pool lives (so a task now and
// then does not start a thread each time). Below the cap no task waits
// for another.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace vantaro {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t max_threads,
                      std::chrono::milliseconds idle_retire = std::chrono::seconds(30),
                      std::size_t kept = 0);
  // Waits for every queued task to finish and every thread to end.
  ~WorkerPool();

  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::function<void()> task);

  // The threads the pool has now, busy or idle.
  std::size_t thread_count();
  // Those of them waiting for work.
  std::size_t idle_count();

 private:
  void worker_loop();

  const std::size_t max_threads_;
  const std::chrono::milliseconds idle_retire_;
  const std::size_t kept_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable all_done_;
  std::deque<std::function<void()>> queue_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace vantaro
