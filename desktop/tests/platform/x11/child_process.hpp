#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quivra_x11_test {

// An outside program a test starts (xclip, xsel, a fake): standard input from `input`, standard
// output kept in a file. The destructor ends it by pid if it still runs (SIGTERM, then SIGKILL)
// and reaps it.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, std::string_view input = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The exit status once it has ended within `limit`; nothing while it still runs.
  std::optional<int> wait(std::chrono::milliseconds limit = std::chrono::seconds(5));
  std::string output() const;

 private:
  std::filesystem::path directory_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Runs `argv` to its end and returns its output and exit status.
struct Finished {
  std::optional<int> status;
  std::string output;
};
Finished run_to_end(const std::vector<std::string>& argv, std::string_view input = {});

// A long-sleeping process whose kernel name is `name` (a link to sleep called so); ended by pid
// when the object goes.
class NamedProcess {
 public:
  explicit NamedProcess(const std::string& name);
  ~NamedProcess();
  NamedProcess(const NamedProcess&) = delete;
  NamedProcess& operator=(const NamedProcess&) = delete;
  pid_t pid() const { return child_ ? child_->pid() : -1; }

 private:
  std::filesystem::path directory_;
  std::unique_ptr<ChildProcess> child_;
};

// The xclip command that copies `type` (UTF8_STRING when empty) and keeps serving in the
// foreground.
std::vector<std::string> xclip_copy(const std::string& type = "");
// The xclip command that prints the clipboard's `target`.
std::vector<std::string> xclip_paste(const std::string& target = "");
// The clipboard peer program copying `text`, answering every request `delay` ("700", "never")
// late.
std::vector<std::string> slow_owner_copy(std::string_view delay, std::string_view text);

}  // namespace quivra_x11_test
