/*
 * Keeps the windows of abandoned selection reads alive until their owner has finished answering,
 * or until five seconds have passed. SelectionNotify and PropertyNotify events for those windows
 * are claimed and handled here, and INCR transfers are drained by deleting each chunk unread.
 * Windows are held in retirement order with a fixed delay, so the front always has the earliest
 * deadline. expire and next_deadline rely on that order, and the destructor destroys every window
 * still held.
 */
#include "platform/x11/retired_windows.hpp"

#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>

#include "platform/x11/x11_property.hpp"

namespace quivra_desktop_lib::platform::x11 {

namespace {

// Long enough for a slow owner to answer, or to send a transfer of many megabytes, in full.
constexpr std::chrono::seconds kRetireAfter{5};

void delete_transfer_property(const Connection& connection, Window window) {
  xcb_connection_t* xcb = XGetXCBConnection(connection.display());
  xcb_delete_property(xcb, static_cast<xcb_window_t>(window),
                      static_cast<xcb_atom_t>(connection.atoms().transfer_property));
  xcb_flush(xcb);
}

// Only these two event kinds can belong to a retired window; any other kind gives None, which no
// held window matches.
Window window_of(const XEvent& event) {
  if (event.type == SelectionNotify) return event.xselection.requestor;
  if (event.type == PropertyNotify) return event.xproperty.window;
  return None;
}

}  // namespace

// Windows still held at destruction are destroyed whatever state their owner's answer is in.
RetiredWindows::~RetiredWindows() {
  for (const Retired& retired : windows_) destroy(retired.window);
}

void RetiredWindows::await_answer(Window window) {
  // The deadline is now plus a fixed delay, so appending keeps the list sorted by deadline.
  windows_.push_back({window, std::chrono::steady_clock::now() + kRetireAfter, false});
}

void RetiredWindows::drain(Window window, Left left) {
  // Deleting the INCR announcement is what tells the owner to start sending chunks.
  if (left == Left::announcement) delete_transfer_property(connection_, window);
  // If the chunk already waiting is the empty last one, the transfer is over, so the window is
  // destroyed without being held.
  if (left == Left::chunk && take_chunk(window)) return destroy(window);
  windows_.push_back({window, std::chrono::steady_clock::now() + kRetireAfter, true});
}

bool RetiredWindows::holds(Window window) const {
  return std::any_of(windows_.begin(), windows_.end(),
                     [&](const Retired& retired) { return retired.window == window; });
}

bool RetiredWindows::claims(const XEvent& event) const {
  const Window window = window_of(event);
  return window != None && holds(window);
}

bool RetiredWindows::handle(const XEvent& event) {
  const Window window = window_of(event);
  const auto found = std::find_if(windows_.begin(), windows_.end(),
                                  [&](const Retired& retired) { return retired.window == window; });
  // Events for windows not held here are left for other handlers.
  if (window == None || found == windows_.end()) return false;
  bool over = false;
  if (event.type == SelectionNotify) {
    // A repeat notification on a window already draining is taken but ignored.
    if (found->draining) return true;
    // A refusal or a whole value ends the answer; an INCR announcement starts a transfer, which
    // its deletion sets going.
    over = true;
    if (event.xselection.property != None) {
      // A zero-length read without delete shows the type without fetching the value, telling an
      // INCR announcement from a whole value.
      const PropertyReply head(connection_.display(), window, connection_.atoms().transfer_property,
                               0, 0, false);
      if (head.ok() && head.type() == connection_.atoms().incr) {
        delete_transfer_property(connection_, window);
        found->draining = true;
        over = false;
      }
    }
  } else if (found->draining && event.xproperty.state == PropertyNewValue &&
             event.xproperty.atom == connection_.atoms().transfer_property) {
    over = take_chunk(window);
  }
  if (over) {
    destroy(window);
    windows_.erase(found);
  }
  // Every event of a held window is taken, even one that changes nothing.
  return true;
}

std::optional<SteadyTime> RetiredWindows::next_deadline() const {
  if (windows_.empty()) return std::nullopt;
  // The front entry has the earliest deadline, because every entry gets the same fixed delay at
  // the time it is added.
  return windows_.front().destroy_at;
}

void RetiredWindows::expire(SteadyTime now) {
  // Because deadlines rise along the list, every entry before the first one not yet due has
  // expired; for example, with deadlines 3, 4 and 7 at now = 5, the first two go.
  const auto due = std::find_if(windows_.begin(), windows_.end(),
                                [&](const Retired& retired) { return retired.destroy_at > now; });
  for (auto it = windows_.begin(); it != due; ++it) destroy(it->window);
  windows_.erase(windows_.begin(), due);
}

bool RetiredWindows::take_chunk(Window window) {
  // Nothing is read: a read of no length tells the size, and deletes an empty property.
  const PropertyReply head(connection_.display(), window, connection_.atoms().transfer_property, 0,
                           0, true);
  // A failed read means the window or property can no longer be read, so the transfer is treated
  // as over.
  if (!head.ok()) return true;
  // The owner has not written the next chunk yet.
  if (head.type() == None) return false;
  // No bytes after offset zero means the property is the empty final chunk, which the reading call
  // has already deleted.
  if (head.bytes_after() == 0) return true;
  // A non-empty chunk is deleted to ask the owner for the next one.
  delete_transfer_property(connection_, window);
  return false;
}

void RetiredWindows::destroy(Window window) {
  xcb_destroy_window(XGetXCBConnection(connection_.display()), static_cast<xcb_window_t>(window));
}

}  // namespace quivra_desktop_lib::platform::x11
