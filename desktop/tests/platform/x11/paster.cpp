/*
 * Acts as an ordinary pasting client on a connection of its own: an unmapped 1x1 window with
 * PropertyChangeMask selected, and one property, QUIVRA_TEST_PASTE, that every request names.
 * paste asks for a target and returns a plain answer with its type's name; for INCR it deletes and
 * appends each chunk until the empty one. hold_first_chunk, take_chunk, wait_for_chunk and
 * chunk_in_place split that loop so a test can step through it. Every public method returns empty
 * or false when the display did not open.
 */
#include "platform/x11/paster.hpp"

#include <X11/Xlib.h>
#include <poll.h>

#include "platform/x11/test_display.hpp"

namespace quivra_x11_test {

struct Paster::Impl {
  using Clock = std::chrono::steady_clock;

  struct Property {
    Atom type = None;
    std::string bytes;
  };

  Display* display = nullptr;
  Window window = None;
  Atom property = None;
  Atom incr = None;

  std::string atom_name(Atom atom) const {
    char* name = XGetAtomName(display, atom);
    std::string copy = name != nullptr ? name : "";
    if (name != nullptr) XFree(name);
    return copy;
  }

  // Reads our property and deletes it, which an owner sending by INCR takes as the sign to send
  // the next chunk.
  Property take() const {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    Property taken;
    if (XGetWindowProperty(display, window, property, 0, 0x7FFFFFFF, True, AnyPropertyType, &type,
                           &format, &items, &after, &data) != Success) {
      return taken;
    }
    taken.type = type;
    if (data != nullptr && format == 8) taken.bytes.assign(reinterpret_cast<char*>(data), items);
    if (data != nullptr) XFree(data);
    return taken;
  }

  // The next event of `type` on our window; nothing once `until` has passed.
  std::optional<XEvent> next_event(int type, Clock::time_point until) const {
    for (;;) {
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        // Events of other types or windows are dropped, such as the PropertyNotify for an INCR
        // announcement that comes before its SelectionNotify.
        if (event.type == type && event.xany.window == window) return event;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd input{.fd = ConnectionNumber(display), .events = POLLIN, .revents = 0};
      poll(&input, 1, static_cast<int>(left.count()));
    }
  }

  // Asks for `target`; the answer's first property, or nothing when refused or late.
  std::optional<Property> request(const std::string& target, Clock::time_point until) const {
    XConvertSelection(display, XInternAtom(display, "CLIPBOARD", False),
                      XInternAtom(display, target.c_str(), False), property, window, CurrentTime);
    const auto notified = next_event(SelectionNotify, until);
    // Property None means the owner refused, or there was no owner and the server answered itself.
    if (!notified || notified->xselection.property == None) return std::nullopt;
    // Taking the answer deletes it; for an INCR announcement that deletion asks the owner for the
    // first chunk.
    return take();
  }

  // Waits until the owner has put the next INCR chunk.
  bool wait_for_chunk(Clock::time_point until) const {
    for (;;) {
      const auto changed = next_event(PropertyNotify, until);
      if (!changed) return false;
      // Deletion notices are skipped, including those caused by take.
      if (changed->xproperty.atom == property && changed->xproperty.state == PropertyNewValue) {
        return true;
      }
    }
  }
};

Paster::Paster() : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  impl.display = XOpenDisplay(test_display_name().c_str());
  if (impl.display == nullptr) return;
  impl.window =
      XCreateSimpleWindow(impl.display, DefaultRootWindow(impl.display), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(impl.display, impl.window, PropertyChangeMask);
  impl.property = XInternAtom(impl.display, "QUIVRA_TEST_PASTE", False);
  impl.incr = XInternAtom(impl.display, "INCR", False);
}

Paster::~Paster() {
  if (impl_->display != nullptr) XCloseDisplay(impl_->display);
}

std::optional<TypedPaste> Paster::paste(const std::string& target,
                                        std::chrono::milliseconds limit) {
  Impl& impl = *impl_;
  if (impl.display == nullptr) return std::nullopt;
  const auto until = Impl::Clock::now() + limit;
  const auto first = impl.request(target, until);
  if (!first) return std::nullopt;
  if (first->type != impl.incr) return TypedPaste{impl.atom_name(first->type), first->bytes, false};
  // The announcement's type is INCR, so the real type comes from the first chunk.
  TypedPaste paste{"", "", true};
  for (;;) {
    // One deadline covers the whole transfer.
    if (!impl.wait_for_chunk(until)) return std::nullopt;
    const Impl::Property chunk = impl.take();
    // The empty chunk ends the transfer.
    if (chunk.bytes.empty()) return paste;
    // Chunks "abc", "de" and "" give "abcde", typed as the first chunk.
    if (paste.type.empty()) paste.type = impl.atom_name(chunk.type);
    paste.bytes += chunk.bytes;
  }
}

bool Paster::hold_first_chunk(const std::string& target, std::chrono::milliseconds limit) {
  Impl& impl = *impl_;
  if (impl.display == nullptr) return false;
  const auto until = Impl::Clock::now() + limit;
  const auto first = impl.request(target, until);
  // request has already deleted the announcement, so the first chunk arrives and is left unread,
  // holding the owner until it is deleted.
  return first && first->type == impl.incr && impl.wait_for_chunk(until);
}

std::string Paster::take_chunk() {
  if (impl_->display == nullptr) return {};
  std::string bytes = impl_->take().bytes;
  // XSync makes the deletion reach the server, and so the owner, before the caller waits for the
  // next chunk.
  XSync(impl_->display, False);
  return bytes;
}

bool Paster::wait_for_chunk(std::chrono::milliseconds limit) {
  return impl_->display != nullptr && impl_->wait_for_chunk(Impl::Clock::now() + limit);
}

bool Paster::chunk_in_place() {
  Impl& impl = *impl_;
  if (impl.display == nullptr) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // A length of 0 fetches only the type; None means no property is there.
  const int status = XGetWindowProperty(impl.display, impl.window, impl.property, 0, 0, False,
                                        AnyPropertyType, &type, &format, &items, &after, &data);
  if (data != nullptr) XFree(data);
  return status == Success && type != None;
}

}  // namespace quivra_x11_test
