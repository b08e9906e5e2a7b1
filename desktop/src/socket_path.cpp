/*
 * Picks the IPC socket path from the environment, trying an override first, then the platform's
 * place, then a path under /tmp keyed by the effective uid.
 */
#include "socket_path.hpp"

#include <string>

#include "quivra_core/unicode.hpp"
#include "support/utf8.hpp"

namespace quivra_desktop_lib {

namespace {

// An unset variable and one that is not valid UTF-8 are both treated as absent.
std::optional<std::string_view> valid_variable(const Environment& env, std::string_view name) {
  auto value = env.get(name);
  if (!value || !support::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

}  // namespace

std::filesystem::path default_socket_path(const Environment& env, std::string_view os, uid_t euid) {
  // A value that is only white space falls through to the platform defaults.
  if (const auto chosen = valid_variable(env, "QUIVRA_SOCKET")) {
    const auto trimmed = quivra_core::unicode::trim_white_space(*chosen);
    if (!trimmed.empty()) return std::filesystem::path(trimmed);
  }
  // On macos without HOME, XDG_RUNTIME_DIR is not consulted. The path goes straight to /tmp.
  if (os == "macos") {
    if (const auto home = valid_variable(env, "HOME")) {
      return std::filesystem::path(*home) / "Library" / "Application Support" / "Quivra" /
             "NativeIPC" / "quivra.sock";
    }
  } else if (const auto runtime = valid_variable(env, "XDG_RUNTIME_DIR");
             runtime && !runtime->empty() && runtime->front() == '/') {
    return std::filesystem::path(*runtime) / "quivra" / "quivra.sock";
  }
  // For example, euid 501 gives /tmp/quivra-501/quivra.sock.
  return std::filesystem::path("/tmp/quivra-" + std::to_string(euid)) / "quivra.sock";
}

}  // namespace quivra_desktop_lib
