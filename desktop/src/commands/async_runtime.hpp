#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quivra_desktop_lib::commands {

// A set of threads taking jobs from one queue. Threads are started on demand, one more whenever a
// job waits and none is idle, up to `max_threads`; beyond that jobs queue.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t max_threads);
  // Lets running jobs finish, drops queued ones and joins every thread.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::move_only_function<void()> job);

 private:
  void work();

  const std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::move_only_function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

// The runtime of the asynchronous commands: a few task threads that read arguments and reply, and a
// larger pool for the bodies, which block on locks, loopback servers and the clipboard. A task
// hands its body to the pool with a continuation instead of waiting, so task threads never block.
// Jobs must not throw.
class AsyncRuntime {
 public:
  AsyncRuntime(std::size_t task_threads, std::size_t blocking_threads);

  void spawn(std::move_only_function<void()> task) { tasks_.submit(std::move(task)); }
  void spawn_blocking(std::move_only_function<void()> job) { blocking_.submit(std::move(job)); }

  // The application's runtime, created on first use and kept for the life of the process (jobs
  // may still run while the process exits).
  [[nodiscard]] static AsyncRuntime& shared();

 private:
  WorkerPool tasks_;
  WorkerPool blocking_;
};

}  // namespace quivra_desktop_lib::commands
