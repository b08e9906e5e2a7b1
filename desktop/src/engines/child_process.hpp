#pragma once

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Child processes for the local engines, started with posix_spawn: a program path and its
// arguments (never a shell line), an explicit environment, standard input from /dev/null, no
// descriptor of ours but the chosen output, and every signal at its default. Only our own pids
// are ever waited for.
namespace quivra_desktop_lib::engines {

struct ChildCommand {
  std::filesystem::path program;
  // The arguments after the program (the program's path is passed as argv[0]).
  std::vector<std::string> arguments;
  // The child's whole environment, as "NAME=value".
  std::vector<std::string> environment;
};

// Where a child's standard output and standard error go.
struct ChildStreams {
  enum class Kind { kInherit, kFile, kPipes };
  Kind kind = Kind::kInherit;
  int file = -1;

  // Both to the application's own streams.
  [[nodiscard]] static ChildStreams inherit() { return {Kind::kInherit, -1}; }
  // Both to `fd`, which the caller keeps open and closes.
  [[nodiscard]] static ChildStreams to_file(int fd) { return {Kind::kFile, fd}; }
  // Each to a pipe the parent reads (`ChildProcess::stdout_fd`, `stderr_fd`).
  [[nodiscard]] static ChildStreams pipes() { return {Kind::kPipes, -1}; }
};

// A wait status as waitpid reports it.
struct ExitStatus {
  int raw = 0;

  // Exited with status 0.
  [[nodiscard]] bool success() const noexcept;
  // The exit code when the child exited; none when a signal ended it.
  [[nodiscard]] std::optional<int> exit_code() const noexcept;
  // The signal that ended the child; none when it exited.
  [[nodiscard]] std::optional<int> signal() const noexcept;
};

// One started child. Move-only; destroying it closes our pipe ends but neither signals nor waits
// for the child. Not thread-safe: one owner at a time (the engine manager keeps its children
// under its lock).
class ChildProcess {
 public:
  // Starts `command`. On failure (the program cannot be run, including a failed exec) returns the
  // system's text and nothing runs.
  [[nodiscard]] static std::expected<ChildProcess, std::string> spawn(const ChildCommand& command,
                                                                      ChildStreams streams);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  [[nodiscard]] pid_t pid() const noexcept { return pid_; }
  // Asks without waiting: the status once the child has ended (remembered from then on), none
  // while it runs, an error when its state cannot be read.
  [[nodiscard]] std::expected<std::optional<ExitStatus>, std::string> try_wait();
  // Waits until the child has ended.
  [[nodiscard]] std::expected<ExitStatus, std::string> wait();
  // Sends SIGKILL unless the child has already been reaped (its pid may then belong to another
  // process).
  void kill() noexcept;
  // Whether the child has been reaped; a reaped child is never signalled.
  [[nodiscard]] bool reaped() const noexcept { return status_.has_value(); }

  // Our read ends with `ChildStreams::pipes()`; -1 otherwise.
  [[nodiscard]] int stdout_fd() const noexcept { return stdout_fd_; }
  [[nodiscard]] int stderr_fd() const noexcept { return stderr_fd_; }

 private:
  ChildProcess() = default;
  void close_pipes() noexcept;

  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
};

// A finished run: its status and the end of its standard error.
struct CapturedRun {
  ExitStatus status;
  std::string stderr_tail;
};

// Runs `command` to completion, reading its standard output and standard error together so
// neither pipe can fill; standard output is discarded and only the last `stderr_keep` bytes of
// standard error are kept. Error: the command cannot be started (the system's text).
[[nodiscard]] std::expected<CapturedRun, std::string> run_capturing(const ChildCommand& command,
                                                                    std::size_t stderr_keep);

// Runs `command` to completion with the application's own standard streams.
[[nodiscard]] std::expected<ExitStatus, std::string> run_inheriting(const ChildCommand& command);

}  // namespace quivra_desktop_lib::engines
