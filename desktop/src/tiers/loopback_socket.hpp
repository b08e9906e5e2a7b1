#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

// TCP on 127.0.0.1 for the local engines: connect with a time-out, write everything, read with a
// time-out per read or against one deadline for a whole exchange. The socket stays non-blocking;
// every wait is a `poll` against a deadline on the steady clock, retried after a signal.
namespace quivra_desktop_lib::tiers {

class LoopbackCancel;

// Owns one connected socket; closes it when destroyed. Move-only.
class LoopbackSocket {
 public:
  LoopbackSocket() = default;
  explicit LoopbackSocket(int fd) noexcept : fd_(fd) {}
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;
  LoopbackSocket(LoopbackSocket&& other) noexcept;
  LoopbackSocket& operator=(LoopbackSocket&& other) noexcept;
  ~LoopbackSocket();

  [[nodiscard]] int fd() const noexcept { return fd_; }

 private:
  int fd_ = -1;
};

// The system's text for an error number (thread-safe).
[[nodiscard]] std::string system_error_text(int error);

// Why `connect_loopback` handed out no connection.
enum class LoopbackRefusal : std::uint8_t {
  kUnreachable,   // nothing accepted in time, or the server end could not be found
  kForeignOwner,  // the server end belongs to another user's program
};
struct LoopbackConnectError {
  LoopbackRefusal refusal = LoopbackRefusal::kUnreachable;
  std::string message;
};

// Connects to 127.0.0.1:`port` (never any other address), waiting at most `timeout`, and hands
// the connection out only when the server end of it belongs to a trusted owner
// (`process_peer_policy`); otherwise it is closed before a byte is sent. Every loopback client
// connects through here. Errors: "Loopback 127.0.0.1:{port} unreachable: {system text}", or
// "Loopback 127.0.0.1:{port} is held by another user's program (uid {uid})". Any thread.
[[nodiscard]] std::expected<LoopbackSocket, LoopbackConnectError> connect_loopback(
    std::uint16_t port, std::chrono::milliseconds timeout);

// What answers on a loopback port: nothing, a program of a trusted owner, or another user's.
enum class PortAnswer : std::uint8_t { kNone, kOurs, kForeign };

// Connects to 127.0.0.1:`port` as `connect_loopback` does and closes at once, sending nothing.
[[nodiscard]] PortAnswer probe_loopback_port(std::uint16_t port, std::chrono::milliseconds timeout);

// True when a program of a trusted owner accepts on 127.0.0.1:`port` within `timeout`.
[[nodiscard]] bool loopback_port_accepts(std::uint16_t port, std::chrono::milliseconds timeout);

// "127.0.0.1:{port} held by another user's program": how labels and messages name a refused port.
[[nodiscard]] std::string held_by_another_user(std::uint16_t port);

// Writes all of `bytes`, continuing after short writes; each wait for room may last `timeout`.
// A peer that closed early gives an error, never SIGPIPE. On failure returns the system's text
// (a time-out as "Connection timed out").
[[nodiscard]] std::expected<void, std::string> send_all(const LoopbackSocket& socket,
                                                        std::string_view bytes,
                                                        std::chrono::milliseconds timeout);

// The outcome of one read.
enum class ReadStatus { kData, kClosed, kTimedOut, kFailed, kCancelled };
struct ReadResult {
  ReadStatus status;
  std::size_t count = 0;
};

// Reads up to `capacity` bytes into `buffer`, waiting at most `timeout` for the first byte.
[[nodiscard]] ReadResult receive_some(const LoopbackSocket& socket, char* buffer,
                                      std::size_t capacity, std::chrono::milliseconds timeout);

// What ends every wait of one exchange: its deadline, and `cancel` when one is given (not owned;
// it must outlive the exchange).
struct ExchangeBound {
  std::chrono::steady_clock::time_point deadline;
  const LoopbackCancel* cancel = nullptr;
};

// `send_all`, with every wait for room ending at `bound`. On failure the system's text; a time-out
// as "Connection timed out", a raised cancel as "Operation canceled".
[[nodiscard]] std::expected<void, std::string> send_all(const LoopbackSocket& socket,
                                                        std::string_view bytes,
                                                        const ExchangeBound& bound);

// `receive_some`, waiting for the first byte until `bound` ends (kTimedOut or kCancelled).
[[nodiscard]] ReadResult receive_some(const LoopbackSocket& socket, char* buffer,
                                      std::size_t capacity, const ExchangeBound& bound);

}  // namespace quivra_desktop_lib::tiers
