#pragma once

#include <optional>

#include "platform/x11/x11_connection.hpp"
#include "platform/x11/x11_session.hpp"

namespace quivra_desktop_lib::platform::x11 {

// The window the root window's `_NET_ACTIVE_WINDOW` names; None when unset.
[[nodiscard]] Window active_window_id(Connection& connection);

// `window`'s WM_CLASS and `_NET_WM_PID`. Nothing when the window is None or vanished meanwhile.
// Never reads the window title.
[[nodiscard]] std::optional<ActiveWindow> describe_window(Connection& connection, Window window);

}  // namespace quivra_desktop_lib::platform::x11
