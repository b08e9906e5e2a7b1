/*
 * Helpers behind emit: checking an event name's characters and serialising a payload without
 * exceptions.
 */
#include "shell/window_shell.hpp"

namespace quivra_desktop_lib::shell {

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string serialize_payload(const nlohmann::ordered_json& payload) {
  // Indent -1 gives compact output, and ensure_ascii false keeps non-ASCII characters as they are.
  // The replace handler puts U+FFFD in place of invalid UTF-8 instead of throwing.
  return payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace quivra_desktop_lib::shell
