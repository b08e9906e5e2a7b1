#include "platform/x11/x11_errors.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace quivra_desktop_lib::platform::x11 {

namespace {

std::mutex registry_mutex;
std::vector<Display*> absorbed_displays;
XErrorHandler previous_handler = nullptr;
bool installed = false;

// The serial of the last request that failed on this thread; only this thread calls Xlib on its
// display, so a thread-local slot needs no lock.
thread_local unsigned long last_failed_serial = 0;

int on_x_error(Display* display, XErrorEvent* error) {
  XErrorHandler chained = nullptr;
  {
    std::lock_guard lock(registry_mutex);
    if (std::find(absorbed_displays.begin(), absorbed_displays.end(), display) !=
        absorbed_displays.end()) {
      last_failed_serial = error->serial;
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

void stop_absorbing_errors_of(Display* display) {
  std::lock_guard lock(registry_mutex);
  std::erase(absorbed_displays, display);
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), first_serial_(NextRequest(display)) {}

bool ErrorTrap::failed() {
  XSync(display_, False);
  return last_failed_serial >= first_serial_;
}

}  // namespace quivra_desktop_lib::platform::x11
