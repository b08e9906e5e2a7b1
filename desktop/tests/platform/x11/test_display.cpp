#include "platform/x11/test_display.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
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

namespace {

// A connection held for the whole test program. An X server resets itself whenever its last
// client leaves, and refuses connections while it does; with this one open it never resets under
// the test. Opening it waits out a reset left behind by an earlier test program.
Display* anchor_connection(const std::string& name) {
  static Display* const anchor = [&name] {
    Display* display = nullptr;
    eventually([&] { return (display = XOpenDisplay(name.c_str())) != nullptr; },
               std::chrono::seconds(10));
    return display;
  }();
  return anchor;
}

}  // namespace

std::optional<std::string> gui_skip_reason() {
  // Installed before any connection of the code under test, which chains to it for displays
  // that are not its own.
  static std::once_flag handler_installed;
  std::call_once(handler_installed, [] {
    XSetErrorHandler(ignore_x_error);
    // A connection attempt that meets a server reset would otherwise end the program.
    std::signal(SIGPIPE, SIG_IGN);
  });
  const std::string name = test_display_name();
  if (name.empty()) return "needs an X display; scripts/test.sh runs these under xvfb-run";
  Display* display = anchor_connection(name);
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

namespace {

// The state letter in /proc's stat line of one of our threads ('S': asleep); '?' when unreadable.
char thread_state(pid_t thread) {
  std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string line;
  std::getline(file, line);
  // The command name in parentheses may hold anything; the state follows its last ')'.
  const auto name_end = line.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= line.size()) return '?';
  return line[name_end + 2];
}

}  // namespace

bool waits_asleep(pid_t thread) {
  int looks_asleep = 0;
  return eventually([&] {
    looks_asleep = thread_state(thread) == 'S' ? looks_asleep + 1 : 0;
    return looks_asleep >= 2;
  });
}

namespace {

Display* as_display(void* display) {
  return static_cast<Display*>(display);
}

}  // namespace

TestWindows::TestWindows() : display_(XOpenDisplay(test_display_name().c_str())) {
  Display* display = as_display(display_);
  // Announced as a window manager would, so outside tools trust the property.
  const long supported = static_cast<long>(XInternAtom(display, "_NET_ACTIVE_WINDOW", False));
  XChangeProperty(display, DefaultRootWindow(display),
                  XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&supported), 1);
}

TestWindows::~TestWindows() {
  Display* display = as_display(display_);
  if (display == nullptr) return;
  for (const char* property : {"_NET_ACTIVE_WINDOW", "_NET_SUPPORTED"}) {
    XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, property, False));
  }
  for (const unsigned long window : windows_) XDestroyWindow(display, window);
  XCloseDisplay(display);
}

unsigned long TestWindows::create(const Spec& spec) {
  Display* display = as_display(display_);
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
  windows_.push_back(window);
  if (spec.window_class) set_class(window, *spec.window_class);
  if (spec.pid) {
    const long pid = *spec.pid;
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  }
  if (spec.title) XStoreName(display, window, spec.title->c_str());
  XSync(display, False);
  return window;
}

void TestWindows::set_class(unsigned long window, const std::string& window_class) {
  Display* display = as_display(display_);
  std::string instance = "test";
  std::string name = window_class;
  XClassHint hint{instance.data(), name.data()};
  XSetClassHint(display, window, &hint);
  XSync(display, False);
}

void TestWindows::destroy(unsigned long window) {
  Display* display = as_display(display_);
  XDestroyWindow(display, window);
  XSync(display, False);
  std::erase(windows_, window);
}

void TestWindows::activate(unsigned long window) {
  Display* display = as_display(display_);
  const long id = static_cast<long>(window);
  XChangeProperty(display, DefaultRootWindow(display),
                  XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&id), 1);
  XSync(display, False);
}

}  // namespace quivra_x11_test
