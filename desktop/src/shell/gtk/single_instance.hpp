#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quivra_desktop_lib::shell::gtk {

// Largest hand-over message the running instance reads; longer ones are dropped unanswered.
inline constexpr std::size_t kMaxHandoverBytes = 64 * 1024;

// The running instance's claim: an exclusive lock on "instance.lock" and a listening Unix socket
// "instance.sock" in a private folder. A later launch finds the lock taken, connects, sends its
// arguments and working directory and gets "ok" back. Only peers of the same user are heard;
// reads are bounded in size and time.
class SingleInstanceGuard {
 public:
  using SecondLaunch = std::function<void(std::vector<std::string> argv, std::string cwd)>;

  // What `claim` found.
  struct Claim {
    // Set when this process is the running instance.
    std::unique_ptr<SingleInstanceGuard> guard;
    // True when another instance runs and took this launch's arguments: exit 0.
    bool handed_over = false;
  };

  // Takes the lock in `directory` (made private first, see ensure_private_directory) or hands
  // `argv` and `cwd` to the instance holding it, retrying while that instance is still starting.
  // Error: a display text (folder unusable, no answer from the holder). Call before any thread
  // that might fork exists; the descriptors are close-on-exec.
  [[nodiscard]] static std::expected<Claim, std::string> claim(
      const std::filesystem::path& directory, const std::vector<std::string>& argv,
      const std::string& cwd);

  // Starts answering later launches: each one's arguments reach `on_second_launch` on the guard's
  // own thread. Call once.
  void listen(SecondLaunch on_second_launch);

  // Stops listening, removes the socket and releases the lock.
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

 private:
  SingleInstanceGuard(int lock_fd, int listen_fd, std::filesystem::path socket_path);
  void serve(SecondLaunch on_second_launch);

  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::filesystem::path socket_path_;
  std::thread thread_;
};

// The hand-over message for `argv` and `cwd` (arguments beyond what fits are left out), and its
// reading. Exposed for tests.
[[nodiscard]] std::string encode_handover(const std::vector<std::string>& argv,
                                          const std::string& cwd);
[[nodiscard]] std::expected<std::pair<std::vector<std::string>, std::string>, std::string>
decode_handover(std::string_view message);

}  // namespace quivra_desktop_lib::shell::gtk
