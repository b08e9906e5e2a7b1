#pragma once

#include <string_view>

namespace quivra_desktop_lib::clipboard {

// Whether the application is a password manager, whose clipboard is never touched: a known bundle
// identifier, executable name or X11 window class, compared in canonical form.
[[nodiscard]] bool is_password_manager(std::string_view identifier);

}  // namespace quivra_desktop_lib::clipboard
