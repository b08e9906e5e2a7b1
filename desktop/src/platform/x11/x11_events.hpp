#pragma once

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace quivra_desktop_lib::platform::x11 {

// The top bit of an event's code marks one another client sent.
inline constexpr std::uint8_t kSentEventFlag = 0x80;

// Xlib's form of `raw`, for the few event types the session uses: the selection events,
// PropertyNotify, DestroyNotify and XFIXES' owner notice (`xfixes_event_base` is its code). None
// for every other type and for errors: those are dropped as they are read.
[[nodiscard]] std::optional<XEvent> to_xlib_event(Display* display, const xcb_generic_event_t& raw,
                                                  int xfixes_event_base);

}  // namespace quivra_desktop_lib::platform::x11
