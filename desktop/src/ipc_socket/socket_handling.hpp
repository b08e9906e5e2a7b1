#pragma once

#include <string_view>

#include "platform/desktop_platform.hpp"
#include "quivra_core/secret_string.hpp"
#include "shell/window_shell.hpp"
#include "state/desktop_state.hpp"
#include "tiers/tier_environment.hpp"

namespace quivra_desktop_lib::ipc_socket {

// What an exchange needs besides the request: the shared state, the clipboard (the shred clears
// our own item), the tiers' environment (Tier 2 may be asked during a scrub) and the window shell
// (after a shred, with the mutex released, a page's PRIMARY selection is given up; null: no
// windows to ask).
struct SocketServices {
  state::DesktopState& state;
  platform::DesktopPlatform& platform;
  const tiers::TierEnvironment& tiers;
  shell::WindowShell* shell = nullptr;
};

// The reply line (compact JSON and a line feed) to one complete request line: the UTF-8 check, the
// request reader, then "ping", "shred", "sanitize" or "rehydrate" under the state's mutex. A
// poisoned mutex is repaired by wiping all in-memory data, the status sentence left as it is. The
// mutex is held through the whole operation except a scrub's Tier 2 call, which may wait on the
// sidecar; a scrub that meets a shred on its return is answered as refused by the shredded vault.
// User text in the request, the outcome and the reply stays in wiping memory.
[[nodiscard]] quivra_core::SecretString handle_request_line(std::string_view line,
                                                            const SocketServices& services);

}  // namespace quivra_desktop_lib::ipc_socket
