#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quivra_test {

// A stand-in for a local model server on a free 127.0.0.1 port. It records each request's raw
// bytes and counts connections (a probe that connects and closes counts too), and answers by the
// request line ("POST /extract") with a scripted raw reply. Unscripted requests get an empty
// reply. Each connection runs on its own thread; the destructor stops them all.
class FakeLoopbackServer {
 public:
  struct Reply {
    enum class Mode { kWhole, kInPieces, kNever, kCloseAtOnce };
    Mode mode = Mode::kWhole;
    std::string bytes;
    std::size_t piece_size = 0;
    std::chrono::milliseconds pause{0};
    // Runs on the server's thread once the request is read, before anything is sent.
    std::function<void()> before_send = {};

    // All bytes in one write, then close.
    static Reply whole(std::string bytes);
    // `piece_size` bytes at a time with `pause` before each piece, then close. Stops early once
    // the client has closed its end.
    static Reply in_pieces(std::string bytes, std::size_t piece_size,
                           std::chrono::milliseconds pause);
    // One byte every `every`: an engine that keeps the client reading without ever finishing.
    static Reply trickle(std::string bytes, std::chrono::milliseconds every);
    // Keeps the connection open without a byte until the client leaves.
    static Reply never();
    // Closes without a byte.
    static Reply close_at_once();
  };

  FakeLoopbackServer();
  ~FakeLoopbackServer();
  FakeLoopbackServer(const FakeLoopbackServer&) = delete;
  FakeLoopbackServer& operator=(const FakeLoopbackServer&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }

  // Scripts the reply to every request whose line starts with `request_line` ("GET /v1/models").
  void on(const std::string& request_line, Reply reply);
  // Scripts the reply to the next such request only; later ones get the `on` reply again.
  void once(const std::string& request_line, Reply reply);
  // From now on, accepts connections but never reads from them (a peer whose buffers fill).
  void stop_reading();

  // Raw bytes of every request read so far (connections that sent nothing leave none).
  [[nodiscard]] std::vector<std::string> requests() const;
  [[nodiscard]] int connections() const;
  // Replies sent to their last byte (an empty reply counts once it is "sent").
  [[nodiscard]] int replies_finished() const;
  // Waits up to `timeout` until at least `count` requests have been read.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  void accept_loop();
  void serve(int fd);
  std::string read_request(int fd);
  void send_reply(int fd, const Reply& reply);

  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> reading_{true};
  std::atomic<int> connections_{0};
  std::atomic<int> replies_finished_{0};
  mutable std::mutex mutex_;
  mutable std::condition_variable requests_changed_;
  std::map<std::string, Reply> replies_;
  std::map<std::string, Reply> next_replies_;
  std::vector<std::string> requests_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// A 127.0.0.1 port on which nothing listens (bound once, then released).
[[nodiscard]] std::uint16_t unused_loopback_port();

}  // namespace quivra_test
