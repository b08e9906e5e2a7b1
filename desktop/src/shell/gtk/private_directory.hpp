#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "environment.hpp"

namespace quivra_desktop_lib::shell::gtk {

// Where the running program keeps its per-session files (instance lock and socket, tray icon):
// "$XDG_RUNTIME_DIR/quivra" when XDG_RUNTIME_DIR is an absolute path, else "/tmp/quivra-<euid>".
[[nodiscard]] std::filesystem::path runtime_directory(const Environment& environment);

// Makes `directory` (mode 0700) when it is missing, then checks it is a directory (not a link)
// owned by this user with no access for group or others, inside a parent that others cannot
// rename it in (not world-writable, or sticky). Error: a display text naming the path.
[[nodiscard]] std::expected<void, std::string> ensure_private_directory(
    const std::filesystem::path& directory);

}  // namespace quivra_desktop_lib::shell::gtk
