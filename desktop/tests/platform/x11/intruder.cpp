/*
 * Acts as a second client on its own connection to the test display. Impl keeps the connection, an
 * unmapped 1x1 window, the CLIPBOARD and INCR atoms and XFIXES' first event number. It also keeps
 * the requestor and property named by the last ask. answered_by_incr, hold_first_chunk, read_rest
 * and forge_property_deletion all work on that requestor and property, so ask must come first. The
 * forging and property methods end with XSync, so the server has acted before they return.
 */
#include "platform/x11/intruder.hpp"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/x11/test_display.hpp"

namespace quivra_x11_test {

struct Intruder::Impl {
  using Clock = std::chrono::steady_clock;

  Display* display = nullptr;
  Window window = None;
  Atom clipboard = None;
  Atom incr = None;
  int xfixes_event_base = 0;
  // Of the last `ask`.
  Window requestor = None;
  Atom property = None;

  // Waits until the owner has put a new value of the property on the requestor.
  bool wait_for_value(Clock::time_point until) const {
    // Reads every queued event and drops the ones that are not the awaited new value, then polls
    // the connection for at most the time left and reads again; events dropped here are gone for
    // later calls.
    for (;;) {
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == PropertyNotify && event.xproperty.window == requestor &&
            event.xproperty.atom == property && event.xproperty.state == PropertyNewValue) {
          return true;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      // A deadline already past still gets one pass over the queued events, so a value already
      // delivered counts.
      if (left.count() <= 0) return false;
      pollfd input{.fd = ConnectionNumber(display), .events = POLLIN, .revents = 0};
      poll(&input, 1, static_cast<int>(left.count()));
    }
  }

  // The property's type and 8-bit bytes, deleted with `take`.
  std::pair<Atom, std::string> read(bool take) const {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::pair<Atom, std::string> value{None, ""};
    // Asks for up to 0x7FFFFFFF 32-bit units from the start, the whole property in one reply; with
    // take the server deletes it in the same request, the sign an INCR owner waits for.
    if (XGetWindowProperty(display, requestor, property, 0, 0x7FFFFFFF, take ? True : False,
                           AnyPropertyType, &type, &format, &items, &after, &data) != Success) {
      // On failure the result is {None, ""}, which read_rest takes as the empty end chunk.
      return value;
    }
    value.first = type;
    // Only 8-bit data is kept: a 16- or 32-bit property gives its type with no bytes, and a
    // missing one gives type None.
    if (data != nullptr && format == 8) value.second.assign(reinterpret_cast<char*>(data), items);
    if (data != nullptr) XFree(data);
    return value;
  }

  void send(Window destination, XEvent& event) const {
    // Propagate False with NoEventMask delivers the event to the client that created destination.
    XSendEvent(display, destination, False, NoEventMask, &event);
    XSync(display, False);
  }
};

Intruder::Intruder() : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  impl.display = XOpenDisplay(test_display_name().c_str());
  if (impl.display == nullptr) return;
  impl.window =
      XCreateSimpleWindow(impl.display, DefaultRootWindow(impl.display), 0, 0, 1, 1, 0, 0, 0);
  impl.clipboard = XInternAtom(impl.display, "CLIPBOARD", False);
  impl.incr = XInternAtom(impl.display, "INCR", False);
  int error_base = 0;
  XFixesQueryExtension(impl.display, &impl.xfixes_event_base, &error_base);
  // Syncing makes the window exist on the server before window() hands its id to another client.
  XSync(impl.display, False);
}

Intruder::~Intruder() {
  if (impl_->display != nullptr) XCloseDisplay(impl_->display);
}

unsigned long Intruder::owner() const {
  return XGetSelectionOwner(impl_->display, impl_->clipboard);
}

unsigned long Intruder::root() const {
  return DefaultRootWindow(impl_->display);
}

unsigned long Intruder::window() const {
  return impl_->window;
}

void Intruder::ask(unsigned long requestor, const std::string& target,
                   const std::string& property) {
  Impl& impl = *impl_;
  impl.requestor = requestor;
  impl.property = XInternAtom(impl.display, property.c_str(), False);
  // Our own selection of the requestor's events, apart from its owner's.
  XSelectInput(impl.display, requestor, PropertyChangeMask);
  XConvertSelection(impl.display, impl.clipboard, XInternAtom(impl.display, target.c_str(), False),
                    impl.property, requestor, CurrentTime);
  XSync(impl.display, False);
}

bool Intruder::answered_by_incr(std::chrono::milliseconds limit) {
  Impl& impl = *impl_;
  if (!impl.wait_for_value(Impl::Clock::now() + limit)) return false;
  // Read without deleting, so the announcement stays for hold_first_chunk to delete.
  return impl.read(false).first == impl.incr;
}

bool Intruder::hold_first_chunk(std::chrono::milliseconds limit) {
  Impl& impl = *impl_;
  // Deleting the announcement asks the owner for the first chunk; read_rest's later deletion of
  // that chunk asks for the next.
  XDeleteProperty(impl.display, impl.requestor, impl.property);
  XFlush(impl.display);
  return impl.wait_for_value(Impl::Clock::now() + limit);
}

std::optional<std::string> Intruder::read_rest(std::chrono::milliseconds limit) {
  Impl& impl = *impl_;
  const auto until = Impl::Clock::now() + limit;
  std::string bytes;
  for (;;) {
    // Each read deletes the chunk it returns, asking for the next: chunks "ab", "cd" and "" give
    // "abcd".
    const std::string chunk = impl.read(true).second;
    // The empty chunk ends the transfer.
    if (chunk.empty()) return bytes;
    bytes += chunk;
    if (!impl.wait_for_value(until)) return std::nullopt;
  }
}

void send_forged_owner_notice(void* display, unsigned long destination, unsigned long owner,
                              unsigned long selection, int xfixes_event_base) {
  // XFIXES' SelectionNotify on the wire; the protocol sends events as exactly 32 bytes.
  struct {
    std::uint8_t type;
    std::uint8_t subtype;
    std::uint16_t sequence;
    std::uint32_t window;
    std::uint32_t owner;
    std::uint32_t selection;
    std::uint32_t timestamp;
    std::uint32_t selection_timestamp;
    std::uint8_t pad[8];
  } notice{};
  static_assert(sizeof notice == 32);
  // XFixesSelectionNotify is the extension's first event, so with an event base of 87 the type
  // byte is 87.
  notice.type = static_cast<std::uint8_t>(xfixes_event_base + XFixesSelectionNotify);
  notice.subtype = XFixesSetSelectionOwnerNotify;
  notice.window = static_cast<std::uint32_t>(destination);
  notice.owner = static_cast<std::uint32_t>(owner);
  notice.selection = static_cast<std::uint32_t>(selection);
  std::array<char, 32> bytes{};
  std::memcpy(bytes.data(), &notice, bytes.size());
  xcb_send_event(XGetXCBConnection(static_cast<Display*>(display)), 0,
                 static_cast<xcb_window_t>(destination), XCB_EVENT_MASK_NO_EVENT, bytes.data());
}

void Intruder::forge_owner_change(unsigned long destination) {
  Impl& impl = *impl_;
  send_forged_owner_notice(impl.display, destination, impl.window, impl.clipboard,
                           impl.xfixes_event_base);
  // xcb_send_event bypasses Xlib's output buffer, so the xcb connection is flushed before XSync
  // waits for the server.
  xcb_flush(XGetXCBConnection(impl.display));
  XSync(impl.display, False);
}

void Intruder::forge_selection_clear(unsigned long destination) {
  XEvent event{};
  event.xselectionclear.type = SelectionClear;
  event.xselectionclear.window = destination;
  event.xselectionclear.selection = impl_->clipboard;
  event.xselectionclear.time = CurrentTime;
  impl_->send(destination, event);
}

void Intruder::forge_property_deletion(unsigned long destination) {
  XEvent event{};
  event.xproperty.type = PropertyNotify;
  // The window and atom come from the last ask, and destination may be a window other than that
  // requestor.
  event.xproperty.window = impl_->requestor;
  event.xproperty.atom = impl_->property;
  event.xproperty.state = PropertyDelete;
  event.xproperty.time = CurrentTime;
  impl_->send(destination, event);
}

void Intruder::set_property(unsigned long window, const std::string& name, const std::string& type,
                            int format, const std::string& bytes) {
  Display* display = impl_->display;
  // Only whole units count: 10 bytes at format 32 give 2 items, and the last 2 bytes are dropped.
  const int items = static_cast<int>(bytes.size() / static_cast<std::size_t>(format / 8));
  // Xlib takes 32-bit items as longs.
  std::vector<long> words;
  const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (format == 32) {
    for (int i = 0; i < items; ++i) {
      std::uint32_t word = 0;
      // Each 4-byte group is read in host byte order; words must outlive XChangeProperty, which
      // reads data from it.
      std::memcpy(&word, bytes.data() + 4 * i, 4);
      words.push_back(static_cast<long>(word));
    }
    data = reinterpret_cast<const unsigned char*>(words.data());
  }
  XChangeProperty(display, window, XInternAtom(display, name.c_str(), False),
                  XInternAtom(display, type.c_str(), False), format, PropModeReplace, data, items);
  XSync(display, False);
}

void Intruder::delete_property(unsigned long window, const std::string& name) {
  XDeleteProperty(impl_->display, window, XInternAtom(impl_->display, name.c_str(), False));
  XSync(impl_->display, False);
}

void Intruder::kill_client(unsigned long window) {
  // XKillClient ends the client that created the resource, so any window of that client identifies
  // it.
  XKillClient(impl_->display, window);
  XSync(impl_->display, False);
}

void Intruder::destroy(unsigned long window) {
  XDestroyWindow(impl_->display, window);
  XSync(impl_->display, False);
}

}  // namespace quivra_x11_test
