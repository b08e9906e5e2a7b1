#include "tiers/loopback_socket.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

#include "tiers/loopback_cancel.hpp"
#include "tiers/loopback_peer.hpp"

namespace quivra_desktop_lib::tiers {
namespace {

using Clock = std::chrono::steady_clock;

// Only kFailed leaves errno meaningful to the caller; the other outcomes carry their whole meaning
// in the value.
enum class Wait { kReady, kTimedOut, kFailed, kCancelled };

// Waits for `events` on `fd` until `deadline` or until `cancel` (-1: none) is raised; a signal only
// restarts the wait with the time left. kFailed leaves errno set.
Wait poll_until(int fd, short events, Clock::time_point deadline, int cancel = -1) {
  for (;;) {
    // Rounded up, so 1.2 ms left waits 2 ms, and a fraction of a millisecond never becomes a
    // zero-timeout spin. A deadline already passed gives a negative count, clamped to 0 below, so
    // poll returns at once with kTimedOut.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    std::array<pollfd, 2> entries{pollfd{fd, events, 0}, pollfd{cancel, POLLIN, 0}};
    // Without a cancel descriptor only the first entry is passed, so the -1 entry is never looked
    // at.
    const nfds_t count = cancel >= 0 ? 2 : 1;
    const int ready =
        ::poll(entries.data(), count, static_cast<int>(std::max<long long>(left.count(), 0)));
    // Each retry recomputes the time left from the same deadline, so signals do not stretch the
    // wait.
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Wait::kFailed;
    // A raised cancel wins over a ready socket: the caller no longer wants what it brings.
    if (count == 2 && entries[1].revents != 0) return Wait::kCancelled;
    return ready == 0 ? Wait::kTimedOut : Wait::kReady;
  }
}

int cancel_fd(const ExchangeBound& bound) {
  return bound.cancel != nullptr ? bound.cancel->fd() : -1;
}

// Writes all of `bytes`; `next_deadline` gives the end of each wait for room.
template <class NextDeadline>
std::expected<void, std::string> send_until(const LoopbackSocket& socket, std::string_view bytes,
                                            NextDeadline next_deadline, int cancel) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t count =
        ::send(socket.fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    // A short write advances the offset and goes straight back to send without waiting.
    if (count > 0) {
      sent += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    // Only a full send buffer leads to a wait. Each wait asks next_deadline afresh, so the caller
    // decides whether the limit is per wait or shared by all of them.
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      switch (poll_until(socket.fd(), POLLOUT, next_deadline(), cancel)) {
        case Wait::kReady:
          continue;
        case Wait::kTimedOut:
          return std::unexpected(system_error_text(ETIMEDOUT));
        case Wait::kCancelled:
          return std::unexpected(system_error_text(ECANCELED));
        case Wait::kFailed:
          return std::unexpected(system_error_text(errno));
      }
    }
    // Any other error ends the write with its text; a zero return, which sets no errno, is
    // reported as EPIPE.
    return std::unexpected(system_error_text(count < 0 ? errno : EPIPE));
  }
  return {};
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
  // Looked up after the handshake and before any byte goes out. When either check fails, the
  // socket is dropped here and its destructor closes it.
  const auto owner = server_end_owner(socket.fd());
  // An owner that cannot be found counts as unreachable, not foreign, so a probe reports kNone for
  // it.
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

// The source is left at -1 so its destructor closes nothing.
LoopbackSocket::LoopbackSocket(LoopbackSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

LoopbackSocket& LoopbackSocket::operator=(LoopbackSocket&& other) noexcept {
  if (this != &other) {
    // The descriptor held before is closed first; the self-check keeps a self-move from closing
    // the descriptor it is about to keep.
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
  // The deadline is taken before the socket exists, so the one timeout covers socket creation,
  // connect and the wait together.
  const auto deadline = Clock::now() + timeout;
  LoopbackSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (socket.fd() < 0) return std::unexpected(unreachable(port, errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A loopback connect can complete at once; that connection still goes through the owner check.
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return checked(std::move(socket), port);
  }
  // A non-blocking connect interrupted by a signal goes on in the background, like EINPROGRESS.
  if (errno != EINPROGRESS && errno != EINTR) return std::unexpected(unreachable(port, errno));
  // No cancel descriptor is given here, so only kReady, kTimedOut or kFailed can come back.
  const Wait ready = poll_until(socket.fd(), POLLOUT, deadline);
  if (ready == Wait::kTimedOut) return std::unexpected(unreachable(port, ETIMEDOUT));
  if (ready != Wait::kReady) return std::unexpected(unreachable(port, errno));
  int error = 0;
  socklen_t length = sizeof error;
  // Writability only says the connect finished. SO_ERROR tells whether it succeeded, e.g.
  // ECONNREFUSED when nothing listens. If getsockopt itself fails, its errno is reported instead.
  if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  if (error != 0) return std::unexpected(unreachable(port, error));
  return checked(std::move(socket), port);
}

PortAnswer probe_loopback_port(std::uint16_t port, std::chrono::milliseconds timeout) {
  const auto connected = connect_loopback(port, timeout);
  // The connection held in `connected` is closed when it goes out of scope, having sent nothing.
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
  // The lambda runs on every wait, so each wait for room gets the full timeout, and a slow peer
  // can stretch the whole write beyond it.
  return send_until(
      socket, bytes, [timeout] { return Clock::now() + timeout; }, -1);
}

std::expected<void, std::string> send_all(const LoopbackSocket& socket, std::string_view bytes,
                                          const ExchangeBound& bound) {
  // Every wait ends at the same deadline, so the whole write is bounded by it.
  return send_until(
      socket, bytes, [&bound] { return bound.deadline; }, cancel_fd(bound));
}

ReadResult receive_some(const LoopbackSocket& socket, char* buffer, std::size_t capacity,
                        std::chrono::milliseconds timeout) {
  // The deadline is fixed once, here, and no cancel is given.
  return receive_some(socket, buffer, capacity, ExchangeBound{Clock::now() + timeout});
}

ReadResult receive_some(const LoopbackSocket& socket, char* buffer, std::size_t capacity,
                        const ExchangeBound& bound) {
  for (;;) {
    const ssize_t count = ::recv(socket.fd(), buffer, capacity, 0);
    // Returns after the first successful recv, however few bytes it gave, so a full message may
    // need several calls.
    if (count > 0) return {ReadStatus::kData, static_cast<std::size_t>(count)};
    // Zero from recv means the peer shut down its side.
    if (count == 0) return {ReadStatus::kClosed};
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return {ReadStatus::kFailed};
    // After a kReady wait the loop calls recv again; if that still gives would-block, it simply
    // waits again against the same deadline.
    switch (poll_until(socket.fd(), POLLIN, bound.deadline, cancel_fd(bound))) {
      case Wait::kReady:
        continue;
      case Wait::kTimedOut:
        return {ReadStatus::kTimedOut};
      case Wait::kCancelled:
        return {ReadStatus::kCancelled};
      case Wait::kFailed:
        return {ReadStatus::kFailed};
    }
  }
}

}  // namespace quivra_desktop_lib::tiers
