/*
 * Drives a second X11 client on the test display that loads and disturbs the clipboard owner under
 * test. The constructor opens its own connection, makes a 1x1 window and asks XFixes to report
 * clipboard owner changes. The methods send bursts of conversion requests or forged events,
 * several of them inside a server grab held until release() or the destructor, and read replies
 * with waits bound by a deadline. Asks, answers and owner-change counting all go through the one
 * window_, so answer() and answers_before_new_owner() see the events produced by earlier asks.
 */
#include "platform/x11/flooder.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <algorithm>
#include <vector>

#include "platform/x11/intruder.hpp"
#include "platform/x11/test_display.hpp"

namespace quivra_x11_test {

namespace {

// display_ is stored as void*; this cast restores the Xlib type at each use.
Display* as_flood_display(void* display) {
  return static_cast<Display*>(display);
}

// Waits until `display` has an event, or `until` passes.
bool wait_readable(Display* display, std::chrono::steady_clock::time_point until) {
  // Xlib may already have read events off the socket, and poll() would not report those, so its
  // queue is checked first.
  if (XPending(display) > 0) return true;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      until - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd input{.fd = ConnectionNumber(display), .events = POLLIN, .revents = 0};
  // The second XPending reads whatever arrived and tells whether an event is now queued; it gives
  // false when the poll timed out with nothing.
  poll(&input, 1, static_cast<int>(left.count()));
  return XPending(display) > 0;
}

}  // namespace

Flooder::Flooder() : display_(XOpenDisplay(test_display_name().c_str())) {
  Display* display = as_flood_display(display_);
  int error_base = 0;
  // event_base_ is kept because XFixes event numbers are offset from it, which
  // answers_before_new_owner() relies on.
  if (display == nullptr || !XFixesQueryExtension(display, &event_base_, &error_base)) return;
  window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XFixesSelectSelectionInput(display, window_, XInternAtom(display, "CLIPBOARD", False),
                             XFixesSetSelectionOwnerNotifyMask);
  // XSync makes sure the window and the selection-input request have reached the server before a
  // test step depends on them.
  XSync(display, False);
}

Flooder::~Flooder() {
  if (display_ == nullptr) return;
  // A grab still held is undone before the connection closes.
  release();
  XCloseDisplay(as_flood_display(display_));
}

void Flooder::flood(const std::string& target, int requests, bool take_over) {
  Display* display = as_flood_display(display_);
  if (display == nullptr) return;
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom wanted = XInternAtom(display, target.c_str(), False);
  const Atom property = XInternAtom(display, "QUIVRA_TEST_FLOOD", False);
  // While grabbed, the server processes only this client, so every request and the optional owner
  // change are queued together and other clients, the owner included, see them as one burst after
  // release().
  XGrabServer(display);
  grabbed_ = true;
  for (int i = 0; i < requests; ++i) {
    XConvertSelection(display, clipboard, wanted, property, window_, CurrentTime);
  }
  // With take_over, the old owner's queue holds the requests followed by the SelectionClear for
  // its lost selection.
  if (take_over) XSetSelectionOwner(display, clipboard, window_, CurrentTime);
  XSync(display, False);
}

// The events to send are built once before the loop; the kinds that issue real requests instead
// act inside the loop: a forged XFixes notice, property changes, and touches of the root's
// active-window property.
void Flooder::flood(Flood kind, unsigned long window, int count) {
  Display* display = as_flood_display(display_);
  if (display == nullptr) return;
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom junk = XInternAtom(display, "QUIVRA_TEST_JUNK", False);
  const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  XGrabServer(display);
  grabbed_ = true;
  XEvent event{};
  event.xany.window = window;
  switch (kind) {
    case Flood::sent_selection_notify:
      // Fields in XSelectionEvent order: type, serial, send_event, display, requestor, selection,
      // target, property, time.
      event.xselection = {SelectionNotify, 0, True, display, window, clipboard, junk, junk, 0};
      break;
    case Flood::sent_client_message:
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = junk;
      event.xclient.format = 32;
      break;
    case Flood::sent_property_notify:
      event.xproperty = {PropertyNotify, 0, True, display, window, junk, 0, PropertyNewValue};
      break;
    case Flood::sent_selection_request:
      // XSelectionRequestEvent order: the owner is `window`, the requestor is this flooder's
      // window, the target is UTF8_STRING and the property is junk.
      event.xselectionrequest = {SelectionRequest,
                                 0,
                                 True,
                                 display,
                                 window,
                                 window_,
                                 clipboard,
                                 XInternAtom(display, "UTF8_STRING", False),
                                 junk,
                                 0};
      break;
    default:
      break;
  }
  const unsigned char nothing = 0;
  for (int i = 0; i < count; ++i) {
    switch (kind) {
      case Flood::sent_owner_change:
        send_forged_owner_notice(display, window, window_, clipboard, event_base_);
        break;
      case Flood::property_change:
        XChangeProperty(display, window, junk, XA_INTEGER, 8, PropModeReplace, &nothing, 1);
        break;
      case Flood::active_window_touched:
        // Appending zero items leaves the value as it was, but the server still reports a
        // PropertyNotify for _NET_ACTIVE_WINDOW on the root.
        XChangeProperty(display, DefaultRootWindow(display), active, XA_WINDOW, 32, PropModeAppend,
                        &nothing, 0);
        break;
      default:
        XSendEvent(display, window, False, NoEventMask, &event);
        break;
    }
  }
  XSync(display, False);
}

// Learns the current server time from the timestamp of the PropertyNotify caused by changing a
// property on its own window; returns CurrentTime if none comes within 10 seconds.
unsigned long Flooder::server_time() {
  Display* display = as_flood_display(display_);
  if (display == nullptr) return CurrentTime;
  const Atom stamp = XInternAtom(display, "QUIVRA_TEST_STAMP", False);
  XSelectInput(display, window_, PropertyChangeMask);
  const unsigned char nothing = 0;
  XChangeProperty(display, window_, stamp, XA_INTEGER, 8, PropModeReplace, &nothing, 0);
  XFlush(display);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (wait_readable(display, until)) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == PropertyNotify && event.xproperty.atom == stamp) return event.xproperty.time;
  }
  return CurrentTime;
}

// Grabs without sending anything, so a test can freeze other clients and later call release().
void Flooder::grab() {
  if (display_ == nullptr) return;
  XGrabServer(as_flood_display(display_));
  XSync(as_flood_display(display_), False);
  grabbed_ = true;
}

void Flooder::ask(const std::string& target, unsigned long time) {
  Display* display = as_flood_display(display_);
  if (display == nullptr) return;
  XConvertSelection(display, XInternAtom(display, "CLIPBOARD", False),
                    XInternAtom(display, target.c_str(), False),
                    XInternAtom(display, "QUIVRA_TEST_ANSWER", False), window_, time);
  XSync(display, False);
}

// Asks on behalf of another window: the answer goes to `requestor`, not to window_, so answer()
// will not see it.
void Flooder::ask_for(unsigned long requestor, const std::string& target) {
  Display* display = as_flood_display(display_);
  if (display == nullptr) return;
  XConvertSelection(display, XInternAtom(display, "CLIPBOARD", False),
                    XInternAtom(display, target.c_str(), False),
                    XInternAtom(display, "QUIVRA_TEST_ANSWER", False), requestor, CurrentTime);
  XSync(display, False);
}

// Sends one request from each fresh window, then counts the answers that carried a property; a
// refusal still retires its window, and any window still waiting after 10 seconds is not counted.
int Flooder::ask_and_stall(const std::string& target, int windows) {
  Display* display = as_flood_display(display_);
  if (display == nullptr) return 0;
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom wanted = XInternAtom(display, target.c_str(), False);
  const Atom property = XInternAtom(display, "QUIVRA_TEST_STALL", False);
  std::vector<Window> asking;
  for (int i = 0; i < windows; ++i) {
    asking.push_back(XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0));
    XConvertSelection(display, clipboard, wanted, property, asking.back(), CurrentTime);
  }
  XFlush(display);
  int answered = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!asking.empty() && wait_readable(display, until)) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != SelectionNotify) continue;
    // SelectionNotify events for other requestors, such as earlier asks from window_, are skipped.
    const auto found = std::find(asking.begin(), asking.end(), event.xselection.requestor);
    if (found == asking.end()) continue;
    asking.erase(found);
    if (event.xselection.property != None) ++answered;
  }
  return answered;
}

void Flooder::own_clipboard() {
  Display* display = as_flood_display(display_);
  if (display == nullptr) return;
  XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), window_, CurrentTime);
  XSync(display, False);
}

std::optional<std::string> Flooder::answer(std::chrono::milliseconds limit) {
  Display* display = as_flood_display(display_);
  if (display == nullptr) return std::nullopt;
  const auto until = std::chrono::steady_clock::now() + limit;
  while (wait_readable(display, until)) {
    XEvent event;
    XNextEvent(display, &event);
    // Only replies to window_ count; a None property is a refusal and gives nothing.
    if (event.type != SelectionNotify || event.xselection.requestor != window_) continue;
    if (event.xselection.property == None) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> bytes;
    // Passing True deletes the property as it is read, so the window is clean for the next ask;
    // the length is in 32-bit units, and any format other than 8 counts as no text.
    if (XGetWindowProperty(display, window_, event.xselection.property, 0, 1 << 20, True,
                           AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
        format == 8) {
      bytes.emplace(reinterpret_cast<char*>(data), items);
    }
    if (data != nullptr) XFree(data);
    return bytes;
  }
  return std::nullopt;
}

// grabbed_ makes a second call do nothing, so the destructor can call it after a test already has.
void Flooder::release() {
  if (!grabbed_) return;
  XUngrabServer(as_flood_display(display_));
  XFlush(as_flood_display(display_));
  grabbed_ = false;
}

// Counts SelectionNotify replies until XFixes reports an owner other than window_, and returns
// nothing if that does not happen within `limit`; owner changes that name window_, such as from
// own_clipboard(), are passed over.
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
      // The XFixes event type is offset by event_base_, and the cast reads the XEvent union as the
      // XFixes event it holds.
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
