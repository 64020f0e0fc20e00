#include "app/worker_pool.hpp"

#include <exception>
#include <iostream>
#include <thread>

namespace vantaro {

WorkerPool::WorkerPool(std::size_t max_threads, std::chrono::milliseconds idle_retire, std::size_t kept)
    : max_threads_(max_threads == 0 ? 1 : max_threads), idle_retire_(idle_retire), kept_(kept) {}

WorkerPool::~WorkerPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  work_ready_.notify_all();
  all_done_.wait(lock, [&] { return threads_ == 0; });
}

void WorkerPool::post(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  queue_.push_back(std::move(task));
  if (idle_ >= queue_.size() || threads_ >= max_threads_) {
    work_ready_.notify_one();
    return;
  }
  ++threads_;
  try {
    std::thread([this] { worker_loop(); }).detach();
    return;
  } catch (const std::exception& ex) {
    --threads_;
    std::cerr << "worker pool: cannot start a thread: " << ex.what() << "\n";
  }
  if (threads_ > 0) {
    work_ready_.notify_one();  // a running thread will take it
    return;
  }
  // No thread exists to take the task: run it here rather than leave it
  // queued with nobody to run it.
  auto inline_task = std::move(queue_.back());
  queue_.pop_back();
  lock.unlock();
  try {
    inline_task();
  } catch (...) {
    std::cerr << "worker pool: task failed\n";
  }
}

std::size_t WorkerPool::thread_count() {
  std::lock_guard lock(mutex_);
  return threads_;
}

std::size_t WorkerPool::idle_count() {
  std::lock_guard lock(mutex_);
  return idle_;
}

void WorkerPool::worker_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!queue_.empty()) {
      auto task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      try {
        task();
      } catch (const std::exception& ex) {
        std::cerr << "worker pool: task failed: " << ex.what() << "\n";
      } catch (...) {
        std::cerr << "worker pool: task failed\n";
      }
      lock.lock();
      continue;
    }
    if (stopping_) break;
    ++idle_;
    const auto has_work = [&] { return !queue_.empty() || stopping_; };
    if (threads_ <= kept_) {
      // One of the kept threads: it waits without a time limit.
      work_ready_.wait(lock, has_work);
      --idle_;
      continue;
    }
    const bool woke = work_ready_.wait_for(lock, idle_retire_, has_work);
    --idle_;
    // Idle long enough: retire, unless the others retired meanwhile and
    // this one is now among the kept.
    if (!woke && threads_ > kept_) break;
  }
  --threads_;
  all_done_.notify_all();
}

}  // namespace vantaro
