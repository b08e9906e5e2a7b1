#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace quivra_desktop_lib::platform::x11 {

struct ProcessEntry {
  pid_t pid = 0;
  std::string name;  // the kernel's short name (comm), at most 15 bytes
};

// The processes of user `uid` found in /proc, by ascending pid; processes that end during the
// scan are skipped.
[[nodiscard]] std::vector<ProcessEntry> user_processes(uid_t uid);

// The short name of process `pid`; nothing when it is gone or unreadable.
[[nodiscard]] std::optional<std::string> process_name(pid_t pid);

}  // namespace quivra_desktop_lib::platform::x11
