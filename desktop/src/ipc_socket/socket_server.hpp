#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "app_handle.hpp"
#include "socket_path.hpp"
#include "state/desktop_state.hpp"
#include "support/poison_mutex.hpp"

namespace quivra_desktop_lib::ipc_socket {

struct SocketServerOptions {
  // Each half of an exchange: from accepting to the end of the request line, and, once the reply
  // is ready, writing it. A request read in time is always answered however long the work took.
  std::chrono::milliseconds deadline{150};
  // Connections served at once; more are closed without a reply.
  std::size_t max_connections = 8;
  // The only peer user served.
  uid_t peer_uid = geteuid();
};

// A running companion socket server. Releasing it wakes the accept loop, waits for its thread and
// removes the socket file if it is still the one bound (same inode, a socket, ours). Exchanges in
// progress are not waited for.
class SocketServerHandle {
 public:
  // `wake_fd`: an eventfd the accept loop waits on besides the listener; the handle owns it.
  SocketServerHandle(std::filesystem::path path, int wake_fd, std::uint64_t socket_ino,
                     std::thread accept_thread)
      : path_(std::move(path)),
        wake_fd_(wake_fd),
        socket_ino_(socket_ino),
        accept_thread_(std::move(accept_thread)) {}
  SocketServerHandle(SocketServerHandle&& other) noexcept
      : path_(std::move(other.path_)),
        wake_fd_(std::exchange(other.wake_fd_, -1)),
        socket_ino_(other.socket_ino_),
        accept_thread_(std::move(other.accept_thread_)) {}
  SocketServerHandle& operator=(SocketServerHandle&& other) noexcept;
  SocketServerHandle(const SocketServerHandle&) = delete;
  SocketServerHandle& operator=(const SocketServerHandle&) = delete;
  ~SocketServerHandle() { release(); }

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  void release() noexcept;

  std::filesystem::path path_;
  int wake_fd_ = -1;
  std::uint64_t socket_ino_ = 0;
  std::thread accept_thread_;
};

// The slot in which the application keeps its server; releasing the handle stops the server.
struct SocketServerState {
  support::PoisonMutex<std::optional<SocketServerHandle>> slot;
};

// Checks the socket's directory (created 0700 when missing; refused when it is not a directory of
// ours or is world-writable; tightened to 0700 when it gives group or other access) and any entry
// at the path (a stale socket of ours is removed, a live one or anything else refused), binds, sets
// the file to 0600 and starts the accept loop. A relative path is made absolute first. Error: one
// short message, no user text. The exchanges use `state`, the platform's clipboard and the
// application's tier environment.
[[nodiscard]] std::expected<SocketServerHandle, std::string> start_socket_server(
    std::filesystem::path path, AppHandle app, std::shared_ptr<state::DesktopState> state,
    SocketServerOptions options = {});

}  // namespace quivra_desktop_lib::ipc_socket
