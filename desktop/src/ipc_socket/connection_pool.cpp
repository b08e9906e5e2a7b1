#include "ipc_socket/connection_pool.hpp"

#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "support/stack_wipe.hpp"

namespace quivra_desktop_lib::ipc_socket {

struct ConnectionPool::Shared {
  struct Waiting {
    int fd;
    std::chrono::steady_clock::time_point accepted;
  };

  Shared(std::size_t max_taken, ServeConnection serve_one)
      : limit(max_taken), serve(std::move(serve_one)) {}

  // One thread: serves queued connections until the pool goes and nothing is left.
  void work() {
    std::unique_lock lock(mutex);
    for (;;) {
      ++idle;
      wake.wait(lock, [&] { return !queue.empty() || stopping; });
      --idle;
      if (queue.empty()) return;
      const Waiting next = queue.front();
      queue.pop_front();
      lock.unlock();
      serve(next.fd, next.accepted);
      // The request and reply passed through this stack, which serves the next one too.
      support::wipe_stack_below();
      lock.lock();
      // The slot is given back before the connection closes, so a peer that saw the end of its
      // exchange can always be served next.
      --taken;
      ::close(next.fd);
    }
  }

  const std::size_t limit;
  const ServeConnection serve;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Waiting> queue;
  std::size_t taken = 0;  // queued or in progress
  std::size_t idle = 0;   // threads waiting for a connection
  bool stopping = false;
};

ConnectionPool::ConnectionPool(std::size_t max_connections, ServeConnection serve)
    : shared_(std::make_shared<Shared>(max_connections, std::move(serve))) {}

ConnectionPool::~ConnectionPool() {
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->wake.notify_all();
}

ConnectionPool::Submitted ConnectionPool::submit(int fd,
                                                 std::chrono::steady_clock::time_point accepted) {
  std::unique_lock lock(shared_->mutex);
  if (shared_->taken >= shared_->limit) return Submitted::full;
  shared_->queue.push_back({fd, accepted});
  ++shared_->taken;
  if (shared_->idle >= shared_->queue.size()) {
    lock.unlock();
    shared_->wake.notify_one();
    return Submitted::queued;
  }
  try {
    // Threads outlive the pool while they finish what they took.
    std::thread([shared = shared_] {
      (void)pthread_setname_np(pthread_self(), "ipc_socket");
      shared->work();
    }).detach();
  } catch (const std::system_error&) {
    shared_->queue.pop_back();
    --shared_->taken;
    return Submitted::no_thread;
  }
  return Submitted::queued;
}

}  // namespace quivra_desktop_lib::ipc_socket
