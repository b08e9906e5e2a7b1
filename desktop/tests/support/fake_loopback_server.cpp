#include "support/fake_loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace quivra_test {
namespace {

// Upper bound on each poll, and so on how long any thread takes to notice `stopping_`.
constexpr int kPollStepMs = 20;

// Binding to port 0 lets the kernel choose a free port; getsockname reads that choice back into
// `port`, converted to host order.
int bound_loopback_socket(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// Waits for `fd` to become readable, waking every step to notice `stopping`.
bool wait_readable(int fd, const std::atomic<bool>& stopping) {
  while (!stopping) {
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, kPollStepMs);
    if (ready > 0) return true;
    // EINTR just polls again; any other poll error ends the wait as if the fd never became
    // readable.
    if (ready < 0 && errno != EINTR) return false;
  }
  return false;
}

// Sleeps `pause` in steps; false when the client closed its end or the server stops meanwhile.
bool pause_while_connected(int fd, std::chrono::milliseconds pause,
                           const std::atomic<bool>& stopping) {
  const auto until = std::chrono::steady_clock::now() + pause;
  while (!stopping) {
    // ceil keeps a remainder of 0.3 ms as 1 ms rather than 0, so the pause is never cut short; a
    // 50 ms pause polls for 20, 20 and then 10 ms.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    pollfd entry{fd, POLLIN, 0};
    const int ready =
        ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), kPollStepMs)));
    if (ready > 0) {
      char byte;
      // The request was read whole: readable now means the client has gone.
      if (::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) return false;
    }
  }
  return false;
}

// Finds the first case-sensitive "Content-Length:" and parses the digits after it, letting
// strtoull skip the space: "Content-Length: 12" gives 12, and no such header gives 0, meaning no
// body.
std::size_t content_length(const std::string& head) {
  const std::string name = "Content-Length:";
  const auto at = head.find(name);
  if (at == std::string::npos) return 0;
  return std::strtoull(head.c_str() + at + name.size(), nullptr, 10);
}

}  // namespace

FakeLoopbackServer::Reply FakeLoopbackServer::Reply::whole(std::string bytes) {
  return {Mode::kWhole, std::move(bytes), 0, {}};
}
FakeLoopbackServer::Reply FakeLoopbackServer::Reply::in_pieces(std::string bytes,
                                                               std::size_t piece_size,
                                                               std::chrono::milliseconds pause) {
  return {Mode::kInPieces, std::move(bytes), piece_size, pause};
}
FakeLoopbackServer::Reply FakeLoopbackServer::Reply::trickle(std::string bytes,
                                                             std::chrono::milliseconds every) {
  return in_pieces(std::move(bytes), 1, every);
}
FakeLoopbackServer::Reply FakeLoopbackServer::Reply::never() {
  return {Mode::kNever, {}, 0, {}};
}
FakeLoopbackServer::Reply FakeLoopbackServer::Reply::close_at_once() {
  return {Mode::kCloseAtOnce, {}, 0, {}};
}

FakeLoopbackServer::FakeLoopbackServer() {
  listen_fd_ = bound_loopback_socket(port_);
  if (::listen(listen_fd_, 16) != 0) throw std::runtime_error("listen failed");
  acceptor_ = std::thread([this] { accept_loop(); });
}

FakeLoopbackServer::~FakeLoopbackServer() {
  stopping_ = true;
  // Only the acceptor thread appends to `workers_`, so it is joined first; after that the vector
  // no longer changes and each worker can be joined.
  acceptor_.join();
  for (auto& worker : workers_) worker.join();
  ::close(listen_fd_);
}

void FakeLoopbackServer::on(const std::string& request_line, Reply reply) {
  const std::lock_guard lock(mutex_);
  replies_[request_line] = std::move(reply);
}

void FakeLoopbackServer::once(const std::string& request_line, Reply reply) {
  const std::lock_guard lock(mutex_);
  next_replies_[request_line] = std::move(reply);
}

void FakeLoopbackServer::stop_reading() {
  reading_ = false;
}

std::vector<std::string> FakeLoopbackServer::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

int FakeLoopbackServer::connections() const {
  return connections_;
}

int FakeLoopbackServer::replies_finished() const {
  return replies_finished_;
}

bool FakeLoopbackServer::wait_for_requests(std::size_t count,
                                           std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return requests_changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void FakeLoopbackServer::accept_loop() {
  while (wait_readable(listen_fd_, stopping_)) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Counted before anything is read, so a probe that connects and closes without sending still
    // counts.
    ++connections_;
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void FakeLoopbackServer::serve(int fd) {
  // `reading_` is checked only when a worker starts, so stop_reading affects only connections
  // accepted after it.
  if (!reading_) {
    // Hold the connection without reading until the client gives up or the test ends.
    while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(kPollStepMs));
    ::close(fd);
    return;
  }
  const std::string request = read_request(fd);
  if (!request.empty()) {
    Reply reply = Reply::whole("");
    {
      const std::lock_guard lock(mutex_);
      requests_.push_back(request);
      // `replies_` is sorted by key, so when several lines match, the last one in key order wins.
      // For "GET /v1/models HTTP/1.1", both "GET /v1" and "GET /v1/models" match, and the longer
      // one, which sorts later, is used.
      for (const auto& [line, scripted] : replies_) {
        if (request.starts_with(line)) reply = scripted;
      }
      // A matching `once` reply overrides the `on` reply and is erased, so the next such request
      // falls back to `on`.
      for (auto next = next_replies_.begin(); next != next_replies_.end(); ++next) {
        if (request.starts_with(next->first)) {
          reply = std::move(next->second);
          next_replies_.erase(next);
          break;
        }
      }
    }
    requests_changed_.notify_all();
    // before_send runs outside the lock, so it may call on, once or requests without deadlocking.
    if (reply.before_send) reply.before_send();
    send_reply(fd, reply);
  }
  ::close(fd);
}

std::string FakeLoopbackServer::read_request(int fd) {
  std::string request;
  char buffer[4096];
  for (;;) {
    const auto head_end = request.find("\r\n\r\n");
    // Complete once the blank line has arrived and the bytes after it number Content-Length. A
    // head ending at index 40 with length 12 needs 40 + 4 + 12 = 56 bytes.
    if (head_end != std::string::npos &&
        request.size() >= head_end + 4 + content_length(request.substr(0, head_end))) {
      return request;
    }
    // On stop, error or end of stream, whatever has arrived is returned; an empty string makes
    // serve close without replying.
    if (!wait_readable(fd, stopping_)) return request;
    const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
    if (count <= 0) return request;
    request.append(buffer, static_cast<std::size_t>(count));
  }
}

void FakeLoopbackServer::send_reply(int fd, const Reply& reply) {
  switch (reply.mode) {
    case Reply::Mode::kCloseAtOnce:
      return;
    case Reply::Mode::kNever: {
      // Until the client closes its end (a read of 0) or the test ends.
      char byte;
      while (wait_readable(fd, stopping_) && ::recv(fd, &byte, 1, 0) > 0) {
      }
      return;
    }
    case Reply::Mode::kWhole:
    case Reply::Mode::kInPieces: {
      // A whole reply is a single piece of its full size with no pause, so it goes out in one send
      // unless the socket accepts fewer bytes.
      const std::size_t piece =
          reply.mode == Reply::Mode::kWhole ? reply.bytes.size() : reply.piece_size;
      std::size_t sent = 0;
      while (sent < reply.bytes.size() && !stopping_) {
        if (reply.pause.count() > 0 && !pause_while_connected(fd, reply.pause, stopping_)) return;
        const std::size_t count = std::min(piece, reply.bytes.size() - sent);
        // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE,
        // which would end the test process.
        const ssize_t written = ::send(fd, reply.bytes.data() + sent, count, MSG_NOSIGNAL);
        if (written <= 0) return;
        sent += static_cast<std::size_t>(written);
      }
      // An empty reply skips the loop with sent equal to its size of 0, and so counts as finished.
      if (sent == reply.bytes.size()) ++replies_finished_;
      return;
    }
  }
}

// The port is released on return, so nothing listens there until something else binds it.
std::uint16_t unused_loopback_port() {
  std::uint16_t port = 0;
  ::close(bound_loopback_socket(port));
  return port;
}

}  // namespace quivra_test
