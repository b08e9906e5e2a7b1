#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

// The threads that serve the companion socket's connections. Threads are made on demand up to the
// limit and then kept, waiting without a timer, so a request does not pay for a new thread.
namespace quivra_desktop_lib::ipc_socket {

// Serves one accepted connection; the pool closes `fd` afterwards. `accepted` is when it was
// accepted.
using ServeConnection = std::function<void(int fd, std::chrono::steady_clock::time_point accepted)>;

class ConnectionPool {
 public:
  enum class Submitted { queued, full, no_thread };

  ConnectionPool(std::size_t max_connections, ServeConnection serve);
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;
  // Connections already taken are still served; idle threads end.
  ~ConnectionPool();

  // Takes `fd` when fewer than the limit are queued or in progress (queued: the pool owns it);
  // otherwise `fd` stays the caller's.
  [[nodiscard]] Submitted submit(int fd, std::chrono::steady_clock::time_point accepted);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace quivra_desktop_lib::ipc_socket
