/*
 * Runs the test host program as a child process whose stdin and stdout are pipes. The constructor
 * reads a READY line carrying the address and a token, and closing the child's stdin asks it to
 * end. RawConnection sends bytes over a loopback TCP connection and accumulates everything
 * received across calls. A test constructs a HostProcess, checks ready(), uses port() and token(),
 * and leaves the reaping to close_and_wait or the destructor.
 */
#include "test_host/host_process.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

// Passed to posix_spawn so that the child inherits this process's environment.
extern char** environ;

namespace quivra_desktop_lib::test_host {
namespace {

constexpr int kStartTimeoutMs = 20000;

// One line from `fd`, waiting at most `timeout_ms`; empty on timeout or end of stream.
std::string read_line(int fd, int timeout_ms) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd input{.fd = fd, .events = POLLIN, .revents = 0};
    // Polls in 100 ms slices so the deadline is checked. Reading one byte at a time leaves any
    // output after the newline in the pipe; a partial line is dropped on end of stream.
    if (poll(&input, 1, 100) <= 0) continue;
    char c = 0;
    if (read(fd, &c, 1) != 1) return {};
    if (c == '\n') return line;
    line += c;
  }
  return {};
}

}  // namespace

HostProcess::HostProcess(std::vector<std::string> arguments) {
  int to_child[2];
  int from_child[2];
  // With O_CLOEXEC the child keeps only the copies dup2 places on stdin and stdout. If either pipe
  // fails, pid_ stays -1 and ready() is false.
  if (pipe2(to_child, O_CLOEXEC) != 0) return;
  if (pipe2(from_child, O_CLOEXEC) != 0) {
    close(to_child[0]);
    close(to_child[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, to_child[1]);
  posix_spawn_file_actions_addclose(&actions, from_child[0]);

  // The program path becomes argv[0]. argv points into `arguments`, which outlives the spawn.
  arguments.insert(arguments.begin(), QUIVRA_TEST_HOST_PROGRAM);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int spawned =
      posix_spawn(&pid_, QUIVRA_TEST_HOST_PROGRAM, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes the child's ends. Otherwise a read from stdout_fd_ would never see end of
  // stream after the child exits.
  close(to_child[0]);
  close(from_child[1]);
  // Kept even when the spawn failed, so the destructor still closes them.
  stdin_fd_ = to_child[1];
  stdout_fd_ = from_child[0];
  if (spawned != 0) {
    pid_ = -1;
    return;
  }

  std::istringstream ready(read_line(stdout_fd_, kStartTimeoutMs));
  std::string word;
  int port = 0;
  ready >> word >> address_ >> token_;
  // The line must read "READY <address> <token>" with an address on 127.0.0.1. Otherwise port_
  // stays 0 and ready() is false, while the child runs on until close_and_wait.
  if (word != "READY" || !address_.starts_with("http://127.0.0.1:")) return;
  port = std::stoi(address_.substr(std::string_view("http://127.0.0.1:").size()));
  port_ = static_cast<std::uint16_t>(port);
}

HostProcess::~HostProcess() {
  close_and_wait();
  // close_and_wait leaves stdout open; it is closed only here, after the child is reaped.
  if (stdout_fd_ >= 0) close(stdout_fd_);
}

int HostProcess::close_and_wait() {
  if (stdin_fd_ >= 0) {
    close(stdin_fd_);
    stdin_fd_ = -1;
  }
  // After the child has been reaped, or if it never started, this returns -1.
  if (pid_ < 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    // Checks every 20 ms for up to 20 s. A child ended by a signal also yields -1.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Past the deadline the child is killed, and the blocking wait reaps it so no zombie remains.
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return -1;
}

RawConnection::RawConnection(std::uint16_t port) {
  // If the socket or the connect fails, fd_ is left at -1 and connected() reports false.
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) close(fd_);
}

bool RawConnection::send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE. Partial sends
    // continue from where they stopped.
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

const std::string& RawConnection::read_until(const std::string& marker, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // received_ keeps data from earlier calls. A marker that has already arrived therefore returns
  // at once, without reading.
  while (received_.find(marker) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd input{.fd = fd_, .events = POLLIN, .revents = 0};
    if (poll(&input, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    // An error or a closed peer ends the wait early with whatever has arrived so far.
    if (n <= 0) break;
    received_.append(buffer, static_cast<std::size_t>(n));
  }
  return received_;
}

}  // namespace quivra_desktop_lib::test_host
