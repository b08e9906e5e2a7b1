/*
 * Starts child processes with posix_spawn and tracks each until it is reaped. `spawn` queues file
 * actions in order: standard input from /dev/null, output to a file or to pipes, then a close of
 * every higher descriptor. It also sets attributes that reset all signals to default with an empty
 * mask, and copies arguments and environment into writable argv/envp arrays. `ChildProcess` caches
 * the wait status once reaped, so later waits return it and `kill` cannot hit a recycled pid.
 * `run_capturing` polls both pipes until both reach end of file, keeping a bounded stderr tail,
 * then waits.
 */
#include "engines/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

namespace quivra_desktop_lib::engines {
namespace {

// The posix_spawn family returns error numbers instead of setting errno, so both kinds of code are
// formatted through the system category.
std::string error_text(int error) {
  return std::system_category().message(error);
}

// Spawn attributes and file actions, released on every path.
class SpawnSetup {
 public:
  // The destructor destroys both objects on every return path of `spawn`, including early
  // failures.
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attributes() { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

class Pipe {
 public:
  Pipe() = default;
  ~Pipe() { close_both(); }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  // O_CLOEXEC keeps these ends out of any other program started meanwhile. The child's copies made
  // by dup2 do not carry the flag, so they survive exec.
  [[nodiscard]] bool open() { return ::pipe2(ends_.data(), O_CLOEXEC) == 0; }
  [[nodiscard]] int read_end() const { return ends_[0]; }
  [[nodiscard]] int write_end() const { return ends_[1]; }
  // Only the read end is handed on; the write end stays here and closes when `spawn` returns, so
  // the parent's reads see end of file once the child's copies are gone.
  int release_read_end() { return std::exchange(ends_[0], -1); }
  void close_both() {
    for (int& end : ends_) {
      if (end >= 0) ::close(std::exchange(end, -1));
    }
  }

 private:
  std::array<int, 2> ends_{-1, -1};
};

}  // namespace

// For example, exit(3) gives success false and exit_code 3, while death by SIGKILL gives no exit
// code and signal 9.
bool ExitStatus::success() const noexcept {
  return WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
}

std::optional<int> ExitStatus::exit_code() const noexcept {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  return std::nullopt;
}

std::optional<int> ExitStatus::signal() const noexcept {
  if (WIFSIGNALED(raw)) return WTERMSIG(raw);
  return std::nullopt;
}

std::expected<ChildProcess, std::string> ChildProcess::spawn(const ChildCommand& command,
                                                             ChildStreams streams) {
  SpawnSetup setup;
  auto* actions = setup.actions();
  int error = ::posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  Pipe out;
  Pipe err;
  // Each step runs only while `error` is still 0, so the first failing call decides the reported
  // error.
  if (error == 0 && streams.kind == ChildStreams::Kind::kFile) {
    error = ::posix_spawn_file_actions_adddup2(actions, streams.file, STDOUT_FILENO);
    if (error == 0)
      error = ::posix_spawn_file_actions_adddup2(actions, streams.file, STDERR_FILENO);
  } else if (error == 0 && streams.kind == ChildStreams::Kind::kPipes) {
    // pipe2 sets errno. Returning here lets the Pipe destructors close whichever ends were opened.
    if (!out.open() || !err.open()) return std::unexpected(error_text(errno));
    error = ::posix_spawn_file_actions_adddup2(actions, out.write_end(), STDOUT_FILENO);
    if (error == 0)
      error = ::posix_spawn_file_actions_adddup2(actions, err.write_end(), STDERR_FILENO);
  }
  // Whatever another thread opened without close-on-exec stays with us.
  if (error == 0) error = ::posix_spawn_file_actions_addclosefrom_np(actions, STDERR_FILENO + 1);

  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  // A full default set, together with the SETSIGDEF flag, resets every handled signal. The empty
  // mask stops the child inheriting signals blocked in the spawning thread.
  if (error == 0) error = ::posix_spawnattr_setsigdefault(setup.attributes(), &all);
  if (error == 0) error = ::posix_spawnattr_setsigmask(setup.attributes(), &none);
  if (error == 0) {
    error = ::posix_spawnattr_setflags(setup.attributes(),
                                       POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  if (error != 0) return std::unexpected(error_text(error));

  // posix_spawn takes arrays of non-const char pointers, so the strings are copied into writable
  // buffers that outlive the call; argv[0] is the program path.
  std::string program = command.program.string();
  std::vector<std::string> owned_arguments = command.arguments;
  std::vector<char*> argv;
  argv.reserve(owned_arguments.size() + 2);
  argv.push_back(program.data());
  for (auto& argument : owned_arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> owned_environment = command.environment;
  std::vector<char*> envp;
  envp.reserve(owned_environment.size() + 1);
  for (auto& entry : owned_environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  ChildProcess child;
  // Plain posix_spawn does no PATH search; `program` must name the file itself.
  error = ::posix_spawn(&child.pid_, program.c_str(), actions, setup.attributes(), argv.data(),
                        envp.data());
  if (error != 0) return std::unexpected(error_text(error));
  // The read ends move into the child object only after a successful spawn; on failure the Pipes
  // close them.
  if (streams.kind == ChildStreams::Kind::kPipes) {
    child.stdout_fd_ = out.release_read_end();
    child.stderr_fd_ = err.release_read_end();
  }
  return child;
}

// The moved-from object is left with pid -1 and no descriptors, so its destructor closes nothing
// and its waits report ECHILD.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      status_(std::exchange(other.status_, std::nullopt)),
      stdout_fd_(std::exchange(other.stdout_fd_, -1)),
      stderr_fd_(std::exchange(other.stderr_fd_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // Our current pipe ends are closed, but the child they belonged to is neither waited for nor
    // signalled.
    close_pipes();
    pid_ = std::exchange(other.pid_, -1);
    status_ = std::exchange(other.status_, std::nullopt);
    stdout_fd_ = std::exchange(other.stdout_fd_, -1);
    stderr_fd_ = std::exchange(other.stderr_fd_, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  close_pipes();
}

void ChildProcess::close_pipes() noexcept {
  if (stdout_fd_ >= 0) ::close(std::exchange(stdout_fd_, -1));
  if (stderr_fd_ >= 0) ::close(std::exchange(stderr_fd_, -1));
}

std::expected<std::optional<ExitStatus>, std::string> ChildProcess::try_wait() {
  if (status_) return status_;
  // A pid of 0 or -1 would make waitpid wait for any child, so it is refused here instead.
  if (pid_ <= 0) return std::unexpected(error_text(ECHILD));
  int raw = 0;
  pid_t result = -1;
  do {
    result = ::waitpid(pid_, &raw, WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return std::unexpected(error_text(errno));
  // A return of 0 with WNOHANG means the child is still running.
  if (result == 0) return std::nullopt;
  // The status is cached because a second waitpid on a reaped pid would fail or match a different
  // process.
  status_ = ExitStatus{raw};
  return status_;
}

std::expected<ExitStatus, std::string> ChildProcess::wait() {
  if (status_) return *status_;
  if (pid_ <= 0) return std::unexpected(error_text(ECHILD));
  int raw = 0;
  pid_t result = -1;
  do {
    result = ::waitpid(pid_, &raw, 0);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return std::unexpected(error_text(errno));
  status_ = ExitStatus{raw};
  return *status_;
}

void ChildProcess::kill() noexcept {
  // The status check means a pid already reaped, and possibly reused, is never signalled.
  if (pid_ > 0 && !status_) ::kill(pid_, SIGKILL);
}

std::expected<CapturedRun, std::string> run_capturing(const ChildCommand& command,
                                                      std::size_t stderr_keep) {
  auto child = ChildProcess::spawn(command, ChildStreams::pipes());
  if (!child) return std::unexpected(child.error());
  std::string tail;
  std::array<char, 65'536> buffer;
  std::array<pollfd, 2> fds{pollfd{child->stdout_fd(), POLLIN, 0},
                            pollfd{child->stderr_fd(), POLLIN, 0}};
  // Counts the descriptors that have not yet reached end of file; the loop ends when both have.
  int open = 2;
  while (open > 0) {
    // With no timeout, the call blocks until data or hangup. A poll error other than EINTR leaves
    // the loop, and the wait below still blocks until the child exits.
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      // POLLHUP also sets revents, and the read then returns 0, which marks that descriptor
      // finished.
      const ssize_t count = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) {
        fds[i].fd = -1;  // poll skips negative descriptors; the child object closes ours
        --open;
        continue;
      }
      // Only standard error is kept; standard output is read just to keep its pipe from filling.
      if (i == 1) {
        tail.append(buffer.data(), static_cast<std::size_t>(count));
        // Trim in batches so a chatty child costs linear time.
        if (tail.size() > 2 * stderr_keep) tail.erase(0, tail.size() - stderr_keep);
      }
    }
  }
  // With stderr_keep 1000, the tail is trimmed to 1000 bytes each time it passes 2000 bytes, and
  // any remainder, such as 1500 bytes, is cut to the last 1000 here.
  if (tail.size() > stderr_keep) tail.erase(0, tail.size() - stderr_keep);
  // Both pipes are closed by now, so this reaps the child and caches its status.
  auto status = child->wait();
  if (!status) return std::unexpected(status.error());
  return CapturedRun{*status, std::move(tail)};
}

std::expected<ExitStatus, std::string> run_inheriting(const ChildCommand& command) {
  auto child = ChildProcess::spawn(command, ChildStreams::inherit());
  if (!child) return std::unexpected(child.error());
  return child->wait();
}

}  // namespace quivra_desktop_lib::engines
