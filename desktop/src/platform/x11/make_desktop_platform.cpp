/*
 * Builds the X11 desktop platform from the environment: it needs a non-empty DISPLAY to open a
 * session, and it looks up notify-send on PATH for notifications.
 */
#include "platform/make_desktop_platform.hpp"

#include "platform/x11/program_path.hpp"
#include "platform/x11/x11_desktop_platform.hpp"
#include "platform/x11/x11_session.hpp"

namespace quivra_desktop_lib::platform {

std::expected<std::shared_ptr<DesktopPlatform>, std::string> make_desktop_platform(
    const Environment& environment) {
  const auto display = environment.get("DISPLAY");
  // An unset DISPLAY and an empty one both fail, with the same message.
  if (!display || display->empty()) return std::unexpected(std::string(kNoDisplayMessage));
  auto session = x11::X11Session::open(std::string(*display));
  if (!session) return std::unexpected(std::move(session.error()));
  // With PATH unset the search gets an empty list, finds nothing and returns an empty path, so the
  // sender drops every notification.
  std::string notifier = x11::find_in_path("notify-send", environment.get("PATH").value_or(""));
  return std::make_shared<x11::X11DesktopPlatform>(std::move(*session), std::move(notifier));
}

}  // namespace quivra_desktop_lib::platform
