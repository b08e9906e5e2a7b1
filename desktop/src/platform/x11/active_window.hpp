#pragma once

#include <optional>

#include "platform/x11/x11_connection.hpp"
#include "platform/x11/x11_session.hpp"

namespace quivra_desktop_lib::platform::x11 {

// Reads the root window's `_NET_ACTIVE_WINDOW`, then that window's WM_CLASS and `_NET_WM_PID`.
// Nothing when no window is active or it vanished meanwhile. Never reads the window title.
[[nodiscard]] std::optional<ActiveWindow> query_active_window(Connection& connection);

}  // namespace quivra_desktop_lib::platform::x11
