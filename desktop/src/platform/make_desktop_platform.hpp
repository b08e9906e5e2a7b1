#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "environment.hpp"
#include "platform/desktop_platform.hpp"

namespace quivra_desktop_lib::platform {

// The start-up failure when no display is named.
inline constexpr std::string_view kNoDisplayMessage =
    "Quivra needs an X11 display: DISPLAY is not set (Wayland desktops need XWayland).";

// The desktop backend of this build, for the environment read at start. Fails with a message for
// the user when the desktop cannot be used: no DISPLAY (kNoDisplayMessage), a display that does
// not open, or one without the XFIXES extension (both messages name the display). Call once, at
// start-up.
[[nodiscard]] std::expected<std::shared_ptr<DesktopPlatform>, std::string> make_desktop_platform(
    const Environment& environment);

}  // namespace quivra_desktop_lib::platform
