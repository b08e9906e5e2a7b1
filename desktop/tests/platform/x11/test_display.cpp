#include "platform/x11/test_display.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <mutex>
#include <thread>

namespace quivra_x11_test {

namespace {

// The test's own connections (scripted owners, window setters) meet windows that vanish on
// purpose; Xlib's default handler would end the test program.
int ignore_x_error(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

std::string test_display_name() {
  const char* name = std::getenv("DISPLAY");
  return name != nullptr ? name : "";
}

std::optional<std::string> gui_skip_reason() {
  // Installed before any connection of the code under test, which chains to it for displays
  // that are not its own.
  static std::once_flag handler_installed;
  std::call_once(handler_installed, [] { XSetErrorHandler(ignore_x_error); });
  const std::string name = test_display_name();
  if (name.empty()) return "needs an X display; scripts/test.sh runs these under xvfb-run";
  Display* display = XOpenDisplay(name.c_str());
  if (display == nullptr) return "cannot open the X display " + name;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  bool managed = false;
  if (check != None) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                       &format, &items, &after, &data);
    managed = items > 0;
    if (data != nullptr) XFree(data);
  }
  XCloseDisplay(display);
  if (managed) return "the display " + name + " has a window manager; run under xvfb-run instead";
  return std::nullopt;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace quivra_x11_test
