#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "environment.hpp"

namespace quivra_desktop_lib::shell::gtk {

// Where the running program keeps its per-session files (instance lock and socket, tray icon): the
// companion socket's default folder, "$XDG_RUNTIME_DIR/quivra" when XDG_RUNTIME_DIR is an absolute
// path, else "/tmp/quivra-<euid>" (QUIVRA_SOCKET moves only the companion socket).
[[nodiscard]] std::filesystem::path runtime_directory(const Environment& environment);

// Makes `directory` (mode 0700) when it is missing, then checks it is a directory (not a link)
// owned by this user and not writable by everyone, inside a parent that others cannot rename it
// in (not world-writable, or sticky); access for group or others is taken away, as the companion
// socket does for its folder. Error: a display text naming the path.
[[nodiscard]] std::expected<void, std::string> ensure_private_directory(
    const std::filesystem::path& directory);

}  // namespace quivra_desktop_lib::shell::gtk
