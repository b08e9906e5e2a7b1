#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quivra_desktop_lib::test_host {

// The test host as a child process: started with the given arguments, its READY line read. Closing
// its stdin ends it; the destructor does so and reaps it.
class HostProcess {
 public:
  explicit HostProcess(std::vector<std::string> arguments = {});
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  // False when the host did not start or print its READY line in time.
  [[nodiscard]] bool ready() const { return port_ != 0; }
  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] const std::string& address() const { return address_; }
  [[nodiscard]] const std::string& token() const { return token_; }

  // Closes stdin and waits for the exit; the exit status, or -1 if it had to be killed.
  int close_and_wait();

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  std::uint16_t port_ = 0;
  std::string address_;
  std::string token_;
};

// A raw loopback connection, for requests an HTTP client library would not send.
class RawConnection {
 public:
  explicit RawConnection(std::uint16_t port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  [[nodiscard]] bool connected() const { return fd_ >= 0; }
  // Sends all of `bytes`; false when the peer stopped reading.
  bool send(const std::string& bytes);
  // Reads until `marker` has arrived (in everything read so far) or `timeout_ms` passed.
  // Returns everything read so far.
  const std::string& read_until(const std::string& marker, int timeout_ms);

 private:
  int fd_ = -1;
  std::string received_;
};

}  // namespace quivra_desktop_lib::test_host
