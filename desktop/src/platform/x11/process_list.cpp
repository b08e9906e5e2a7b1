/*
 * Lists one user's processes by scanning /proc: numeric entries are kept when their owner uid
 * matches, and each one's short name comes from its comm file. A process that ends mid-scan fails
 * its stat or read and is skipped.
 */
#include "platform/x11/process_list.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <string_view>

#include "platform/x11/text_conversion.hpp"

namespace quivra_desktop_lib::platform::x11 {

namespace {

// comm holds at most 16 bytes with its newline; anything longer is not a kernel name.
constexpr std::size_t kCommBytes = 64;

// Rejects non-numeric /proc entries such as "self", trailing characters and non-positive values.
std::optional<pid_t> parse_pid(std::string_view text) {
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
  // For example, "1234x" leaves `end` short of the text's end and is rejected, while "0" fails the
  // positive check.
  if (error != std::errc() || end != text.data() + text.size() || pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace

std::optional<std::string> process_name(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/comm";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buffer[kCommBytes];
  // A single read is enough, since the buffer is larger than any comm.
  const ssize_t got = read(fd, buffer, sizeof buffer);
  close(fd);
  if (got <= 0) return std::nullopt;
  std::string_view name(buffer, static_cast<std::size_t>(got));
  // The kernel ends comm with a newline; only that one newline is removed.
  if (name.ends_with('\n')) name.remove_suffix(1);
  if (name.empty()) return std::nullopt;
  return printable_name(name, kCommBytes);
}

std::vector<ProcessEntry> user_processes(uid_t uid) {
  std::vector<ProcessEntry> found;
  const std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
  if (!proc) return found;
  const int proc_fd = dirfd(proc.get());
  while (const dirent* entry = readdir(proc.get())) {
    const auto pid = parse_pid(entry->d_name);
    if (!pid) continue;
    struct stat info {};
    // The entry's owner uid decides membership; an entry gone since readdir fails the stat and is
    // skipped.
    if (fstatat(proc_fd, entry->d_name, &info, 0) != 0 || info.st_uid != uid) continue;
    if (auto name = process_name(*pid)) found.push_back({*pid, std::move(*name)});
  }
  // readdir gives no order, so the list is sorted by pid to make the result stable.
  std::sort(found.begin(), found.end(),
            [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
  return found;
}

}  // namespace quivra_desktop_lib::platform::x11
