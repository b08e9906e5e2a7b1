#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "app_handle.hpp"
#include "ipc_socket/socket_server.hpp"
#include "platform/simulated/simulated_desktop.hpp"
#include "shell/headless/headless_shell.hpp"
#include "state/desktop_state.hpp"
#include "support/temp_dir.hpp"

namespace quivra_desktop_lib::testing {

// An application with a simulated desktop, a stopped clock and Tier 2 switched off, so no
// exchange reaches a loopback engine.
struct SocketApp {
  SocketApp() {
    auto guard = lock_state(*state);
    guard->tiers.tier2_gliner_enabled = false;
  }
  ~SocketApp() { shell->stop(); }

  std::shared_ptr<quivra_core::SimulatedClock> clock =
      std::make_shared<quivra_core::SimulatedClock>();
  std::shared_ptr<shell::headless::HeadlessShell> shell =
      std::make_shared<shell::headless::HeadlessShell>(clock);
  std::shared_ptr<platform::simulated::SimulatedDesktop> desktop =
      std::make_shared<platform::simulated::SimulatedDesktop>();
  AppHandle app{shell, desktop, clock, Environment::with({})};
  std::shared_ptr<state::DesktopState> state =
      std::make_shared<state::DesktopState>(clock, Environment::with({}));
};

// Connects to `path`; -1 when nothing accepts.
inline int connect_to(const std::filesystem::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.native().size());
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Everything the server sends until it closes (bounded by a generous receive time-out).
inline std::string read_all(int fd) {
  timeval wait{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string reply;
  char buffer[4096];
  while (true) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(got));
  }
  return reply;
}

// Sends `request` (optionally ending the sending side) and returns the whole reply.
inline std::string round_trip(const std::filesystem::path& path, const std::string& request,
                              bool shut_write = false) {
  const int fd = connect_to(path);
  if (fd < 0) return "<no connection>";
  std::size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  if (shut_write) ::shutdown(fd, SHUT_WR);
  std::string reply = read_all(fd);
  ::close(fd);
  return reply;
}

}  // namespace quivra_desktop_lib::testing
