#include "shell/gtk/gdk_x_errors.hpp"

#include <gdk/gdkx.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/x11/x11_errors.hpp"
#include "support/rate_allowance.hpp"
#include "support/trace.hpp"

// Xlib's interface for extensions, where the error conversions are set; it also defines min and
// max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace quivra_desktop_lib::shell::gtk {

namespace {

// Errors noted between two looks; past that they are only counted.
constexpr std::size_t kNotedAtOnce = 16;
// Lines written a second, in bursts of as many.
constexpr int kLinesPerSecond = 4;
constexpr int kErrorCodes = 256;
// Ranges of expected errors kept for the next look.
constexpr std::size_t kExpectedKept = 64;

using WireToError = Bool (*)(Display*, XErrorEvent*, xError*);

// What an error says of itself: codes and numbers only.
struct NotedError {
  unsigned long serial = 0;
  unsigned long resource = 0;
  int code = 0;
  int request = 0;
  int minor = 0;
};

struct Noted {
  std::array<NotedError, kNotedAtOnce> errors{};
  std::size_t count = 0;
  std::uint64_t missed = 0;
};

// The serials from `first` up to (not including) `end`.
struct SerialRange {
  unsigned long first = 0;
  unsigned long end = 0;
};

// Compares serials as X does, across their wrap.
bool before(unsigned long a, unsigned long b) {
  return static_cast<long>(a - b) < 0;
}

struct ErrorState {
  // Set once on the loop thread, before any error can be noted.
  GdkDisplay* display = nullptr;
  Display* xdisplay = nullptr;
  std::array<std::atomic<WireToError>, kErrorCodes> previous{};
  std::mutex mutex;
  Noted noted;
  std::atomic<bool> look_due = false;
  std::atomic<bool> quiet = false;
  // Loop thread only.
  std::vector<SerialRange> expected;
  support::RateAllowance lines;
  std::uint64_t unwritten = 0;
  std::atomic<std::uint64_t> seen = 0;
  std::atomic<std::uint64_t> looked_at = 0;
  std::atomic<std::uint64_t> untrapped = 0;
  std::atomic<std::uint64_t> written = 0;
};

ErrorState& state() {
  // Never destroyed: Xlib may still convert an error while the program exits.
  static ErrorState* const instance = new ErrorState;
  return *instance;
}

void write_line(const ErrorState& s, const NotedError* error, int code, std::uint64_t unwritten) {
  char name[96] = "";
  XGetErrorText(s.xdisplay, code, name, sizeof name);
  char details[128] = "";
  if (error != nullptr) {
    std::snprintf(details, sizeof details, ", request %d.%d, resource 0x%lx, serial %lu",
                  error->request, error->minor, error->resource, error->serial);
  }
  char skipped[64] = "";
  if (unwritten > 0) {
    std::snprintf(skipped, sizeof skipped, "; %llu earlier not written",
                  static_cast<unsigned long long>(unwritten));
  }
  char line[384];
  std::snprintf(line, sizeof line, "X error GTK did not expect, ignored: %s (error %d%s)%s", name,
                code, details, skipped);
  support::trace(line);
}

void report(ErrorState& s, const NotedError* error, int code) {
  s.untrapped.fetch_add(1);
  if (!s.lines.take(g_get_monotonic_time(), kLinesPerSecond)) {
    ++s.unwritten;
    return;
  }
  write_line(s, error, code, std::exchange(s.unwritten, 0));
  s.written.fetch_add(1);
}

bool expected(const ErrorState& s, unsigned long serial) {
  return std::ranges::any_of(s.expected, [&](const SerialRange& range) {
    return !before(serial, range.first) && before(serial, range.end);
  });
}

// On the loop, after errors were noted: whether the bottom trap took any of them.
gboolean look_at_errors(gpointer) {
  ErrorState& s = state();
  s.look_due.store(false);
  if (s.quiet.load()) return G_SOURCE_REMOVE;
  // No trap of GDK's is pushed between two turns of the loop but the bottom one: popped (which
  // waits for the answers to everything sent so far) and pushed again with no request between, so
  // every serial stays covered.
  const int caught = gdk_x11_display_error_trap_pop(s.display);
  gdk_x11_display_error_trap_push(s.display);
  const unsigned long answered = XNextRequest(s.xdisplay);
  Noted noted;
  {
    std::lock_guard lock(s.mutex);
    noted = std::exchange(s.noted, Noted{});
  }
  if (caught != Success) {
    // A trap keeps only the code of the last error it took, so each noted error of that code may
    // be one it took, unless the shell expected it; an error at a time, as in ordinary use, is
    // told exactly.
    bool found = false;
    for (std::size_t i = 0; i < noted.count; ++i) {
      const NotedError& error = noted.errors[i];
      if (error.code != caught || expected(s, error.serial)) continue;
      found = true;
      report(s, &error, caught);
    }
    if (!found) report(s, nullptr, caught);
  }
  // Every error of a request sent before the pop has come by now.
  std::erase_if(s.expected, [&](const SerialRange& range) { return !before(answered, range.end); });
  // Last, so whoever sees the errors looked at sees what became of them.
  s.looked_at.fetch_add(noted.count + noted.missed);
  return G_SOURCE_REMOVE;
}

// In Xlib's conversion of every error of the display, under its lock: notes the error and has the
// loop look at it; makes no request.
Bool note_error(Display* display, XErrorEvent* event, xError* wire) {
  ErrorState& s = state();
  const WireToError previous = s.previous[event->error_code].load();
  if (previous != nullptr && !previous(display, event, wire)) return False;
  s.seen.fetch_add(1);
  {
    std::lock_guard lock(s.mutex);
    if (s.noted.count < kNotedAtOnce) {
      s.noted.errors[s.noted.count++] = {event->serial, event->resourceid, event->error_code,
                                         event->request_code, event->minor_code};
    } else {
      ++s.noted.missed;
    }
  }
  if (!s.look_due.exchange(true)) {
    g_idle_add_full(G_PRIORITY_DEFAULT, look_at_errors, nullptr, nullptr);
  }
  return True;
}

}  // namespace

bool outlive_x_errors() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
  ErrorState& s = state();
  if (s.display != nullptr) return true;
  // First, so that the handler GDK keeps to put back is the final one.
  platform::x11::install_error_handlers();
  s.display = display;
  s.xdisplay = gdk_x11_display_get_xdisplay(display);
  // Never popped for good: the bottom of GDK's trap stack.
  gdk_x11_display_error_trap_push(display);
  for (int code = 1; code < kErrorCodes; ++code) {
    s.previous[code].store(XESetWireToError(s.xdisplay, code, note_error));
  }
  return true;
}

ExpectedXErrors::ExpectedXErrors() {
  GdkDisplay* display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(display);
  first_ = XNextRequest(gdk_x11_display_get_xdisplay(display));
}

ExpectedXErrors::~ExpectedXErrors() {
  ErrorState& s = state();
  GdkDisplay* display = gdk_display_get_default();
  const unsigned long end = XNextRequest(gdk_x11_display_get_xdisplay(display));
  gdk_x11_display_error_trap_pop_ignored(display);
  if (s.display == nullptr || end == first_) return;
  // Kept until a look at errors has passed them; only a display that answers nothing fills it.
  if (s.expected.size() == kExpectedKept) s.expected.erase(s.expected.begin());
  s.expected.push_back({first_, end});
}

void quiet_x_errors() {
  state().quiet.store(true);
}

XErrorTally x_error_tally() {
  const ErrorState& s = state();
  return {s.seen.load(), s.looked_at.load(), s.untrapped.load(), s.written.load()};
}

}  // namespace quivra_desktop_lib::shell::gtk
