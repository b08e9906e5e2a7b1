/*
 * Starts outside programs for the X11 tests with posix_spawnp, feeding stdin from a file and
 * keeping stdout in a file inside a private temporary directory. ChildProcess owns the pid and
 * that directory: wait() polls for the exit, and the destructor ends a still-running child with
 * SIGTERM, then SIGKILL, before deleting the directory. run_to_end, NamedProcess and the xclip and
 * peer command builders are all built on it.
 */
#include "platform/x11/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/masked_text.hpp"

extern char** environ;

namespace quivra_x11_test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, std::string_view input) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quivra-child-XXXXXX").string();
  // If mkdtemp fails, the object stays unstarted: pid_ keeps -1 and directory_ stays empty, so the
  // destructor neither signals nor removes anything.
  if (mkdtemp(pattern.data()) == nullptr) return;
  directory_ = pattern;
  const std::string input_path = (directory_ / "input").string();
  const std::string output_path = (directory_ / "output").string();
  // The input is written in full before the spawn, so the child reads a finished file and then
  // sees end of input.
  std::ofstream(input_path, std::ios::binary) << input;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // stderr is thrown away; output() returns only stdout.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // pid_ is set only on success; a failed spawn leaves started() false and wait() returning
  // nothing.
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !status_) {
    // A polite end first, so a server child removes its lock file and socket.
    kill(pid_, SIGTERM);
    // The child gets up to two seconds to exit on SIGTERM; after that it gets SIGKILL and a
    // blocking waitpid, so no zombie is left.
    if (!wait(std::chrono::seconds(2))) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::error_code ignored;
  if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
  // Once reaped, the cached status is returned without another waitpid, because the pid no longer
  // belongs to this child.
  if (pid_ <= 0 || status_) return status_;
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) == pid_) {
      // A death by signal becomes 128 plus the signal number, as in the shell, so SIGTERM reads as
      // 143.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      return status_;
    }
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::string ChildProcess::output() const {
  std::ifstream file(directory_ / "output", std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

Finished run_to_end(const std::vector<std::string>& argv, std::string_view input) {
  ChildProcess child(argv, input);
  Finished finished;
  finished.status = child.wait();
  finished.output = child.output();
  return finished;
}

NamedProcess::NamedProcess(const std::string& name) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quivra-named-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return;
  directory_ = pattern;
  const std::filesystem::path program = directory_ / name;
  std::error_code failed;
  // The link's file name becomes the name the kernel reports for the process that runs sleep; 600
  // seconds outlasts a test.
  std::filesystem::create_symlink("/bin/sleep", program, failed);
  if (failed) return;
  child_ = std::make_unique<ChildProcess>(std::vector<std::string>{program.string(), "600"});
}

NamedProcess::~NamedProcess() {
  child_.reset();
  std::error_code ignored;
  if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
}

std::vector<std::string> xclip_copy(const std::string& type) {
  std::vector<std::string> argv = {"xclip", "-selection", "clipboard", "-quiet", "-i"};
  if (!type.empty()) argv.insert(argv.end(), {"-t", type});
  return argv;
}

std::vector<std::string> xclip_paste(const std::string& target) {
  std::vector<std::string> argv = {"xclip", "-selection", "clipboard", "-o"};
  if (!target.empty()) argv.insert(argv.end(), {"-t", target});
  return argv;
}

std::vector<std::string> slow_owner_copy(std::string_view delay, std::string_view text) {
  return {QUIVRA_CLIPBOARD_PEER, "own", std::string(delay), quivra_test::masked_hex(text)};
}

}  // namespace quivra_x11_test
