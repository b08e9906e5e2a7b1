/*
 * Watches CLIPBOARD's owner from a connection of its own. The constructor asks XFixes for
 * owner-change events on the root window and syncs, so each change after it returns is queued.
 * wait_for_owner reads those events until one names the wanted owner or the limit passes.
 */
#include "platform/x11/selection_watch.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include "platform/x11/test_display.hpp"

namespace quivra_x11_test {

namespace {

Display* as_watch_display(void* display) {
  return static_cast<Display*>(display);
}

}  // namespace

SelectionWatch::SelectionWatch() : display_(XOpenDisplay(test_display_name().c_str())) {
  Display* display = as_watch_display(display_);
  int error_base = 0;
  // Without XFixes nothing is selected, so wait_for_owner returns false once its limit passes.
  if (display == nullptr || !XFixesQueryExtension(display, &event_base_, &error_base)) return;
  XFixesSelectSelectionInput(display, DefaultRootWindow(display),
                             XInternAtom(display, "CLIPBOARD", False),
                             XFixesSetSelectionOwnerNotifyMask);
  XSync(display, False);
}

SelectionWatch::~SelectionWatch() {
  if (display_ != nullptr) XCloseDisplay(as_watch_display(display_));
}

bool SelectionWatch::wait_for_owner(unsigned long owner, std::chrono::milliseconds limit) {
  Display* display = as_watch_display(display_);
  if (display == nullptr) return false;
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != event_base_ + XFixesSelectionNotify) continue;
      // Notices for other owners are consumed and skipped.
      if (reinterpret_cast<const XFixesSelectionNotifyEvent&>(event).owner == owner) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    // Under a millisecond left counts as none.
    if (left.count() <= 0) return false;
    pollfd input{.fd = ConnectionNumber(display), .events = POLLIN, .revents = 0};
    poll(&input, 1, static_cast<int>(left.count()));
  }
}

}  // namespace quivra_x11_test
