#include "commands/async_runtime.hpp"

#include "support/stack_wipe.hpp"

namespace quivra_desktop_lib::commands {

WorkerPool::WorkerPool(std::size_t max_threads) : max_threads_(max_threads) {}

WorkerPool::~WorkerPool() {
  std::vector<std::thread> threads;
  std::deque<std::move_only_function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    threads.swap(threads_);
    dropped.swap(queue_);
  }
  wake_.notify_all();
  for (auto& thread : threads) thread.join();
}

void WorkerPool::submit(std::move_only_function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(job));
    if (idle_ < queue_.size() && threads_.size() < max_threads_) {
      threads_.emplace_back([this] { work(); });
      return;
    }
  }
  wake_.notify_one();
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (stopping_) return;
    auto job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // release captures before the lock is taken again
    // Command bodies handle the user's text; none of it waits here for the next job.
    support::wipe_stack_below();
    lock.lock();
  }
}

AsyncRuntime::AsyncRuntime(std::size_t task_threads, std::size_t blocking_threads)
    : tasks_(task_threads), blocking_(blocking_threads) {}

AsyncRuntime& AsyncRuntime::shared() {
  // Never destroyed: a body may still be running when static destructors run at exit.
  static AsyncRuntime* const runtime = new AsyncRuntime(2, 32);
  return *runtime;
}

}  // namespace quivra_desktop_lib::commands
