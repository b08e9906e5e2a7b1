/*
 * Finds the window the root's `_NET_ACTIVE_WINDOW` names, then describes it by the class half of
 * its WM_CLASS and by its `_NET_WM_PID`. `active_window_id` feeds `describe_window`, which gives
 * nothing for None or for a window whose WM_CLASS can no longer be read.
 */
#include "platform/x11/active_window.hpp"

#include <X11/Xatom.h>

#include <cstdint>
#include <string_view>

#include "platform/x11/text_conversion.hpp"
#include "platform/x11/x11_property.hpp"

namespace quivra_desktop_lib::platform::x11 {

namespace {

// WM_CLASS holds two short names; anything longer is cut.
constexpr std::uint32_t kClassWords = 256;
constexpr std::size_t kMaxClassChars = 128;

}  // namespace

Window active_window_id(Connection& connection) {
  const PropertyReply reply(connection, connection.root(), connection.atoms().net_active_window, 0,
                            1, false, XA_WINDOW);
  // An unset property, another type or a count other than one all fall back to None.
  if (reply.type() == XA_WINDOW && reply.items() == 1) return reply.word(0);
  return None;
}

std::optional<ActiveWindow> describe_window(Connection& connection, Window active) {
  if (active == None) return std::nullopt;
  ActiveWindow window;
  {
    // "instance\0class\0": the class names the application.
    const PropertyReply reply(connection, active, XA_WM_CLASS, 0, kClassWords, false, XA_STRING);
    // Gone since the root named it.
    if (!reply.ok()) return std::nullopt;
    const std::string_view both = reply.bytes();
    // E.g. "xterm\0XTerm\0" splits at 5, leaving "XTerm\0", cut to "XTerm"; with no NUL the class
    // stays empty.
    if (const auto split = both.find('\0'); split != std::string_view::npos) {
      std::string_view name = both.substr(split + 1);
      name = name.substr(0, name.find('\0'));
      window.window_class = printable_name(name, kMaxClassChars);
    }
  }
  {
    const PropertyReply reply(connection, active, connection.atoms().net_wm_pid, 0, 1, false,
                              XA_CARDINAL);
    // Zero or a pid above 0x3FFFFFFF leaves `pid` unset while the class still stands.
    if (reply.type() == XA_CARDINAL && reply.items() == 1 && reply.word(0) > 0 &&
        reply.word(0) <= 0x3FFFFFFF) {
      window.pid = static_cast<pid_t>(reply.word(0));
    }
  }
  return window;
}

}  // namespace quivra_desktop_lib::platform::x11
