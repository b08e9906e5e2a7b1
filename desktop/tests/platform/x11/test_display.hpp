#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/x11_session.hpp"

namespace quivra_x11_test {

// Why the display tests cannot run here: no DISPLAY, a display that does not open, or one with a
// window manager (a real desktop, whose clipboard a test must never touch). Nothing when they can.
std::optional<std::string> gui_skip_reason();

// The display the tests use (DISPLAY, as xvfb-run sets it).
std::string test_display_name();

// Session limits far above what any answering client here needs, so a busy test machine cannot
// turn a late answer into a timeout; an owner that never answers still ends the read.
inline constexpr quivra_desktop_lib::platform::x11::SessionOptions kPatientOptions{
    std::chrono::seconds(2), std::chrono::seconds(8), 1024};

// Polls `done` every few milliseconds until it holds or `limit` passes; its last answer. Every
// caller waits for something that must happen, so the limit only bounds a failing test and is far
// above what a loaded machine needs (a patient read alone may take two conversions of 2 s).
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(20));

// Waits until the thread `thread` (a gettid() of this process) has gone to sleep and stays so
// on the next look: a thread that has handed a call to the session and waits for its answer.
// Asleep on two looks in a row, not in passing on a lock on the way.
bool waits_asleep(pid_t thread);

// Windows a test puts on the display, with the root window's `_NET_ACTIVE_WINDOW` set (and
// announced) as a window manager would; the test server has none. The destructor removes the
// windows and both properties.
class TestWindows {
 public:
  TestWindows();
  ~TestWindows();
  TestWindows(const TestWindows&) = delete;
  TestWindows& operator=(const TestWindows&) = delete;

  struct Spec {
    std::optional<std::string> window_class;  // WM_CLASS, with "test" as the instance
    std::optional<pid_t> pid;                 // _NET_WM_PID
    std::optional<std::string> title;         // WM_NAME
  };
  // A new unmapped window; its id.
  unsigned long create(const Spec& spec);
  void destroy(unsigned long window);
  // Replaces `window`'s WM_CLASS, with "test" as the instance.
  void set_class(unsigned long window, const std::string& window_class);
  // Names `window` (0: none) as the active window.
  void activate(unsigned long window);

 private:
  void* display_ = nullptr;
  std::vector<unsigned long> windows_;
};

}  // namespace quivra_x11_test
