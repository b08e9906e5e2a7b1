#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "environment.hpp"

namespace quivra_desktop_lib {

// QUIVRA_SOCKET trimmed of white space when that leaves anything; else the platform's place:
// on "macos" HOME/Library/Application Support/Quivra/NativeIPC/quivra.sock, elsewhere
// XDG_RUNTIME_DIR/quivra/quivra.sock when that variable is an absolute path; without HOME (or a
// usable XDG_RUNTIME_DIR), /tmp/quivra-{euid}/quivra.sock. Never fails.
[[nodiscard]] std::filesystem::path default_socket_path(const Environment& env, std::string_view os,
                                                        uid_t euid);

}  // namespace quivra_desktop_lib
