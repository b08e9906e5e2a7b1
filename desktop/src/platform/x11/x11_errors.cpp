#include "platform/x11/x11_errors.hpp"

#include <X11/Xlib-xcb.h>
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
XIOErrorHandler previous_io_handler = nullptr;
bool installed = false;

bool absorbed(Display* display) {
  return std::find(absorbed_displays.begin(), absorbed_displays.end(), display) !=
         absorbed_displays.end();
}

int on_x_error(Display* display, XErrorEvent* error) {
  XErrorHandler chained = nullptr;
  {
    std::lock_guard lock(registry_mutex);
    if (absorbed(display)) return 0;
    chained = previous_handler;
  }
  return chained != nullptr ? chained(display, error) : 0;
}

// Xlib marks the display unusable before calling this; returning lets the call that met the
// broken connection return too.
int on_io_error(Display* display) {
  XIOErrorHandler chained = nullptr;
  {
    std::lock_guard lock(registry_mutex);
    if (absorbed(display)) return 0;
    chained = previous_io_handler;
  }
  return chained != nullptr ? chained(display) : 0;
}

// Xlib takes the display's user lock for the exit it expects and never gives it back; released
// here, so another thread's later call on this display (closing it) is not held for good.
void keep_running(Display* display, void*) { XUnlockDisplay(display); }

void install_locked() {
  if (installed) return;
  previous_handler = XSetErrorHandler(on_x_error);
  previous_io_handler = XSetIOErrorHandler(on_io_error);
  installed = true;
}

}  // namespace

void install_error_handlers() {
  std::lock_guard lock(registry_mutex);
  install_locked();
}

void absorb_errors_of(Display* display) {
  std::lock_guard lock(registry_mutex);
  install_locked();
  absorbed_displays.push_back(display);
  // Xlib ends the program once the I/O error handler returns, unless told otherwise.
  XSetIOErrorExitHandler(display, keep_running, nullptr);
}

bool connection_failed(Display* display) {
  return (display->flags & XlibDisplayIOError) != 0 ||
         xcb_connection_has_error(XGetXCBConnection(display)) != 0;
}

void close_display(Display* display) {
  if (connection_failed(display)) {
    // Marked as closing already, XCloseDisplay only disconnects and frees: the rest of its work
    // is done here without its requests. The default GCs are freed without a FreeGC, and the
    // extensions forget the display (they only free memory): one that kept it would hand its
    // stale codes to a display opened later at the same address.
    display->flags = display->flags | XlibDisplayIOError | XlibDisplayClosing;
    for (int i = 0; i < ScreenCount(display); ++i) {
      Screen* screen = ScreenOfDisplay(display, i);
      XFree(screen->default_gc);
      screen->default_gc = nullptr;
    }
    for (_XExtension* extension = display->ext_procs; extension != nullptr;
         extension = extension->next) {
      if (extension->close_display != nullptr) {
        extension->close_display(display, &extension->codes);
      }
    }
  }
  XCloseDisplay(display);
  // Only now: closing a failed connection meets its I/O error all the same.
  stop_absorbing_errors_of(display);
}

void stop_absorbing_errors_of(Display* display) {
  std::lock_guard lock(registry_mutex);
  // One registration: a display opened since at the same address keeps its own.
  const auto it = std::find(absorbed_displays.begin(), absorbed_displays.end(), display);
  if (it != absorbed_displays.end()) absorbed_displays.erase(it);
}

}  // namespace quivra_desktop_lib::platform::x11
