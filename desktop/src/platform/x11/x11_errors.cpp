#include "platform/x11/x11_errors.hpp"

#include <X11/Xlibint.h>
// Xlib's internal header defines these as macros.
#undef min
#undef max

#include <algorithm>
#include <mutex>
#include <vector>

namespace quivra_desktop_lib::platform::x11 {

namespace {

std::mutex registry_mutex;
std::vector<Display*> absorbed_displays;
XErrorHandler previous_handler = nullptr;
bool installed = false;

int on_x_error(Display* display, XErrorEvent* error) {
  XErrorHandler chained = nullptr;
  {
    std::lock_guard lock(registry_mutex);
    if (std::find(absorbed_displays.begin(), absorbed_displays.end(), display) !=
        absorbed_displays.end()) {
      return 0;
    }
    chained = previous_handler;
  }
  return chained != nullptr ? chained(display, error) : 0;
}

}  // namespace

void absorb_errors_of(Display* display) {
  std::lock_guard lock(registry_mutex);
  if (!installed) {
    previous_handler = XSetErrorHandler(on_x_error);
    installed = true;
  }
  absorbed_displays.push_back(display);
}

void stop_requests_on(Display* display) {
  display->flags = display->flags | XlibDisplayIOError;
}

void stop_absorbing_errors_of(Display* display) {
  std::lock_guard lock(registry_mutex);
  std::erase(absorbed_displays, display);
}

}  // namespace quivra_desktop_lib::platform::x11
