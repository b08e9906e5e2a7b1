#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "environment.hpp"

namespace quivra_desktop_lib::ipc_socket {

// Where the companion socket goes, and whether its directory is the application's own (so the
// server may tighten its permissions) or one the user named.
struct SocketPath {
  std::filesystem::path path;
  bool default_location = true;
};

// QUIVRA_SOCKET trimmed of white space when that leaves anything; else the platform's place:
// on "macos" HOME/Library/Application Support/Quivra/NativeIPC/quivra.sock, elsewhere
// XDG_RUNTIME_DIR/quivra/quivra.sock when that variable is an absolute path; without HOME (or a
// usable XDG_RUNTIME_DIR), /tmp/quivra-{euid}/quivra.sock. Never fails.
[[nodiscard]] SocketPath default_socket_path(const Environment& env, std::string_view os,
                                             uid_t euid);

}  // namespace quivra_desktop_lib::ipc_socket
