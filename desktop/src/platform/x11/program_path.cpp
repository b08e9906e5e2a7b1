/*
 * Resolves a program name against a PATH-style list, the way a shell would but using only absolute
 * entries.
 */
#include "platform/x11/program_path.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace quivra_desktop_lib::platform::x11 {

std::string find_in_path(std::string_view name, std::string_view path_value) {
  while (!path_value.empty()) {
    const auto colon = path_value.find(':');
    const std::string_view directory = path_value.substr(0, colon);
    // The last entry has no colon after it, so the rest of the list becomes empty and the loop
    // ends.
    path_value =
        colon == std::string_view::npos ? std::string_view() : path_value.substr(colon + 1);
    // This skips relative and empty entries; for "::bin:/usr/bin" only "/usr/bin" is tried.
    if (!directory.starts_with('/')) continue;
    std::string candidate(directory);
    // This avoids a doubled slash with an entry like "/usr/bin/".
    if (!candidate.ends_with('/')) candidate += '/';
    candidate += name;
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

}  // namespace quivra_desktop_lib::platform::x11
