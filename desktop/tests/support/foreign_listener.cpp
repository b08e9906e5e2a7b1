/*
 * Runs a loopback TCP listener in a forked child that has switched to another uid and gid, for
 * tests that need a port owned by someone else. The parent and child share two pipes. The child
 * writes its port on `report` once it is listening. When the parent later closes `stop`, the child
 * accepts and drains whatever is left, writes its Heard totals on `report` and exits. The
 * constructor blocks until the port arrives, and finish, which the destructor also calls, sends
 * the stop, collects the totals and reaps the child.
 */
#include "support/foreign_listener.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace quivra_test {
namespace {

constexpr int kMaxConnections = 64;
constexpr int kStartTimeoutMs = 10'000;
constexpr int kHighestInheritedFd = 1024;

// Everything after fork runs on raw system calls only: the parent has other threads.
struct Child {
  int report = -1;
  int stop = -1;
  int listener = -1;
  // Slot 0 holds the stop pipe, slot 1 the listener and the rest accepted connections, so at most
  // 64 connections are watched.
  std::array<pollfd, kMaxConnections + 2> fds{};
  int count = 0;
  ForeignListener::Heard heard;
  std::array<char, 4096> buffer{};

  void accept_pending() {
    for (;;) {
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;
      // Counted before the capacity check: connections beyond the last slot are still counted, but
      // closed unread.
      ++heard.connections;
      if (count < static_cast<int>(fds.size())) {
        fds[static_cast<std::size_t>(count++)] = pollfd{fd, POLLIN, 0};
      } else {
        ::close(fd);
      }
    }
  }

  void drain(pollfd& entry) {
    for (;;) {
      const ssize_t got = ::recv(entry.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (got > 0) {
        heard.bytes += static_cast<std::uint64_t>(got);
        continue;
      }
      // A read of 0 (the peer closed) or any other error closes the connection; its slot keeps fd
      // -1, which poll ignores, and is never reused.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      ::close(entry.fd);
      entry.fd = -1;
      return;
    }
  }

  void drain_all() {
    for (int i = 2; i < count; ++i) {
      if (fds[static_cast<std::size_t>(i)].fd >= 0) drain(fds[static_cast<std::size_t>(i)]);
    }
  }

  [[noreturn]] void run(uid_t uid, gid_t gid) {
    // Nothing the parent holds (its listeners among them) may stay open in here.
    for (int fd = 3; fd < kHighestInheritedFd; ++fd) {
      if (fd != report && fd != stop) ::close(fd);
    }
    // Groups and gid are set before the uid, because once the uid is no longer root the process
    // can no longer change them.
    if (::syscall(SYS_setgroups, 0, nullptr) != 0 || ::syscall(SYS_setresgid, gid, gid, gid) != 0 ||
        ::syscall(SYS_setresuid, uid, uid, uid) != 0) {
      ::_exit(2);
    }
    // Opened after the switch, so the socket is the other user's.
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, kMaxConnections) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ::_exit(3);
    }
    const std::uint16_t port = ntohs(address.sin_port);
    // Any exit before this write closes the report pipe without a port, so the parent's read_exact
    // fails and its constructor throws.
    if (::write(report, &port, sizeof port) != sizeof port) ::_exit(4);
    fds[0] = pollfd{stop, POLLIN, 0};
    fds[1] = pollfd{listener, POLLIN, 0};
    count = 2;
    for (;;) {
      if (::poll(fds.data(), static_cast<nfds_t>(count), -1) < 0 && errno != EINTR) break;
      // The parent closing the stop pipe's write end raises POLLHUP on slot 0, which ends the
      // loop.
      if (fds[0].revents != 0) break;
      if ((fds[1].revents & POLLIN) != 0) accept_pending();
      drain_all();
    }
    // A last accept and drain pick up connections queued before the stop and bytes already waiting
    // in them.
    accept_pending();
    drain_all();
    (void)::write(report, &heard, sizeof heard);
    ::_exit(0);
  }
};

// Each poll waits up to 10 s, so a silent writer fails the read; end of stream before `size` bytes
// also returns false.
bool read_exact(int fd, void* out, std::size_t size) {
  auto* bytes = static_cast<char*>(out);
  std::size_t filled = 0;
  while (filled < size) {
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, kStartTimeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t got = ::read(fd, bytes + filled, size - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

bool ForeignListener::can_switch_users() {
  return ::geteuid() == 0;
}

uid_t ForeignListener::nobody_uid() {
  const passwd* nobody = ::getpwnam("nobody");
  return nobody ? nobody->pw_uid : 65534;
}

std::unique_ptr<ForeignListener> ForeignListener::as_nobody() {
  const passwd* nobody = ::getpwnam("nobody");
  return std::make_unique<ForeignListener>(nobody_uid(), nobody ? nobody->pw_gid : 65534);
}

std::unique_ptr<ForeignListener> ForeignListener::as_system_account() {
  return std::make_unique<ForeignListener>(1, 1);
}

ForeignListener::ForeignListener(uid_t uid, gid_t gid) {
  int report[2];
  int stop[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (::pipe2(stop, O_CLOEXEC) != 0) {
    ::close(report[0]);
    ::close(report[1]);
    throw std::runtime_error("pipe failed");
  }
  child_ = ::fork();
  if (child_ == 0) {
    ::close(report[0]);
    ::close(stop[1]);
    Child child;
    child.report = report[1];
    child.stop = stop[0];
    child.run(uid, gid);
  }
  ::close(report[1]);
  ::close(stop[0]);
  report_fd_ = report[0];
  stop_fd_ = stop[1];
  // After a failed fork `child_` is negative, so finish only closes the pipes, without reading or
  // waiting.
  if (child_ < 0 || !read_exact(report_fd_, &port_, sizeof port_)) {
    (void)finish();
    throw std::runtime_error("the foreign listener did not start");
  }
}

ForeignListener::~ForeignListener() {
  (void)finish();
}

std::optional<ForeignListener::Heard> ForeignListener::finish() {
  // A `stop_fd_` of -1 marks the listener as finished, so later calls, the destructor's among
  // them, return nothing.
  if (stop_fd_ < 0) return std::nullopt;
  ::close(stop_fd_);
  stop_fd_ = -1;
  Heard heard;
  const bool reported = child_ > 0 && read_exact(report_fd_, &heard, sizeof heard);
  ::close(report_fd_);
  report_fd_ = -1;
  if (child_ > 0) ::waitpid(child_, nullptr, 0);
  child_ = -1;
  if (!reported) return std::nullopt;
  return heard;
}

}  // namespace quivra_test
