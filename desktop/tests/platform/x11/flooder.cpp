#include "platform/x11/flooder.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include "platform/x11/test_display.hpp"

namespace quivra_x11_test {

namespace {

Display* as_flood_display(void* display) {
  return static_cast<Display*>(display);
}

}  // namespace

Flooder::Flooder() : display_(XOpenDisplay(test_display_name().c_str())) {
  Display* display = as_flood_display(display_);
  int error_base = 0;
  if (display == nullptr || !XFixesQueryExtension(display, &event_base_, &error_base)) return;
  window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XFixesSelectSelectionInput(display, window_, XInternAtom(display, "CLIPBOARD", False),
                             XFixesSetSelectionOwnerNotifyMask);
  XSync(display, False);
}

Flooder::~Flooder() {
  if (display_ == nullptr) return;
  release();
  XCloseDisplay(as_flood_display(display_));
}

void Flooder::flood(const std::string& target, int requests, bool take_over) {
  Display* display = as_flood_display(display_);
  if (display == nullptr) return;
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom wanted = XInternAtom(display, target.c_str(), False);
  const Atom property = XInternAtom(display, "QUIVRA_TEST_FLOOD", False);
  XGrabServer(display);
  grabbed_ = true;
  for (int i = 0; i < requests; ++i) {
    XConvertSelection(display, clipboard, wanted, property, window_, CurrentTime);
  }
  if (take_over) XSetSelectionOwner(display, clipboard, window_, CurrentTime);
  XSync(display, False);
}

void Flooder::release() {
  if (!grabbed_) return;
  XUngrabServer(as_flood_display(display_));
  XFlush(as_flood_display(display_));
  grabbed_ = false;
}

std::optional<int> Flooder::answers_before_new_owner(std::chrono::milliseconds limit) {
  Display* display = as_flood_display(display_);
  if (display == nullptr) return std::nullopt;
  const auto until = std::chrono::steady_clock::now() + limit;
  int answers = 0;
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == SelectionNotify) ++answers;
      if (event.type == event_base_ + XFixesSelectionNotify &&
          reinterpret_cast<const XFixesSelectionNotifyEvent&>(event).owner != window_) {
        return answers;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd input{.fd = ConnectionNumber(display), .events = POLLIN, .revents = 0};
    poll(&input, 1, static_cast<int>(left.count()));
  }
}

}  // namespace quivra_x11_test
