#include "tiers/loopback_socket.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "tiers/loopback_peer.hpp"

namespace quivra_desktop_lib::tiers {
namespace {

using Clock = std::chrono::steady_clock;

// Waits for `events` on `fd` until `deadline`; a signal only restarts the wait with the time left.
// Returns 1 when ready, 0 on time-out, -1 with errno on failure.
int poll_until(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (ready >= 0) return ready;
    if (errno != EINTR) return -1;
  }
}

LoopbackConnectError unreachable(std::uint16_t port, std::string_view why) {
  return {LoopbackRefusal::kUnreachable,
          "Loopback 127.0.0.1:" + std::to_string(port) + " unreachable: " + std::string(why)};
}

LoopbackConnectError unreachable(std::uint16_t port, int error) {
  return unreachable(port, system_error_text(error));
}

// The connection as handed out: only when its server end belongs to a trusted owner.
std::expected<LoopbackSocket, LoopbackConnectError> checked(LoopbackSocket socket,
                                                            std::uint16_t port) {
  const auto owner = server_end_owner(socket.fd());
  if (!owner) return std::unexpected(unreachable(port, "owner of the server end not found"));
  if (!process_peer_policy().trusts(*owner)) {
    return std::unexpected(LoopbackConnectError{LoopbackRefusal::kForeignOwner,
                                                "Loopback 127.0.0.1:" + std::to_string(port) +
                                                    " is held by another user's program (uid " +
                                                    std::to_string(*owner) + ")"});
  }
  return socket;
}

}  // namespace

LoopbackSocket::LoopbackSocket(LoopbackSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

LoopbackSocket& LoopbackSocket::operator=(LoopbackSocket&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LoopbackSocket::~LoopbackSocket() {
  if (fd_ >= 0) ::close(fd_);
}

std::string system_error_text(int error) {
  return std::system_category().message(error);
}

std::expected<LoopbackSocket, LoopbackConnectError> connect_loopback(
    std::uint16_t port, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  LoopbackSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (socket.fd() < 0) return std::unexpected(unreachable(port, errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return checked(std::move(socket), port);
  }
  // A non-blocking connect interrupted by a signal goes on in the background, like EINPROGRESS.
  if (errno != EINPROGRESS && errno != EINTR) return std::unexpected(unreachable(port, errno));
  const int ready = poll_until(socket.fd(), POLLOUT, deadline);
  if (ready == 0) return std::unexpected(unreachable(port, ETIMEDOUT));
  if (ready < 0) return std::unexpected(unreachable(port, errno));
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  if (error != 0) return std::unexpected(unreachable(port, error));
  return checked(std::move(socket), port);
}

PortAnswer probe_loopback_port(std::uint16_t port, std::chrono::milliseconds timeout) {
  const auto connected = connect_loopback(port, timeout);
  if (connected) return PortAnswer::kOurs;
  return connected.error().refusal == LoopbackRefusal::kForeignOwner ? PortAnswer::kForeign
                                                                     : PortAnswer::kNone;
}

bool loopback_port_accepts(std::uint16_t port, std::chrono::milliseconds timeout) {
  return probe_loopback_port(port, timeout) == PortAnswer::kOurs;
}

std::string held_by_another_user(std::uint16_t port) {
  return "127.0.0.1:" + std::to_string(port) + " held by another user's program";
}

std::expected<void, std::string> send_all(const LoopbackSocket& socket, std::string_view bytes,
                                          std::chrono::milliseconds timeout) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t count =
        ::send(socket.fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (count > 0) {
      sent += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int ready = poll_until(socket.fd(), POLLOUT, Clock::now() + timeout);
      if (ready > 0) continue;
      return std::unexpected(system_error_text(ready == 0 ? ETIMEDOUT : errno));
    }
    return std::unexpected(system_error_text(count < 0 ? errno : EPIPE));
  }
  return {};
}

ReadResult receive_some(const LoopbackSocket& socket, char* buffer, std::size_t capacity,
                        std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const ssize_t count = ::recv(socket.fd(), buffer, capacity, 0);
    if (count > 0) return {ReadStatus::kData, static_cast<std::size_t>(count)};
    if (count == 0) return {ReadStatus::kClosed};
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return {ReadStatus::kFailed};
    const int ready = poll_until(socket.fd(), POLLIN, deadline);
    if (ready == 0) return {ReadStatus::kTimedOut};
    if (ready < 0) return {ReadStatus::kFailed};
  }
}

}  // namespace quivra_desktop_lib::tiers
