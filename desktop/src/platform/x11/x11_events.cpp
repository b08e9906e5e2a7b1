/*
 * Turns the raw XCB events the connection reads into Xlib's XEvent form, for the few kinds the
 * session uses. The event is zeroed first, so fields that are not copied read as zero. The
 * sequence and the sent-by-client flag are set for every kind, and each kind's own fields are then
 * copied from its XCB wire layout. XFIXES' owner notice has no fixed code, so it is matched
 * against the extension's base after the fixed cases.
 */
#include "platform/x11/x11_events.hpp"

#include <X11/extensions/Xfixes.h>

#include <cstdint>
#include <cstring>

namespace quivra_desktop_lib::platform::x11 {

namespace {

// XFIXES' SelectionNotify on the wire (libxcb-xfixes is not needed for one event).
struct XfixesSelectionNotifyWire {
  // The fields follow the order they have on the wire and take 24 bytes. That is within the 32
  // bytes of every XCB event, so viewing a generic event this way stays inside its buffer.
  std::uint8_t response_type;
  std::uint8_t subtype;
  std::uint16_t sequence;
  std::uint32_t window;
  std::uint32_t owner;
  std::uint32_t selection;
  std::uint32_t timestamp;
  std::uint32_t selection_timestamp;
};

template <class Wire>
const Wire& as(const xcb_generic_event_t& raw) {
  // Callers pick `Wire` only after checking the event's type code.
  return reinterpret_cast<const Wire&>(raw);
}

}  // namespace

std::optional<XEvent> to_xlib_event(Display* display, const xcb_generic_event_t& raw,
                                    int xfixes_event_base) {
  // With the top bit masked off, a client's forged event takes the same case as the server's, and
  // `send_event` keeps the bit. For example, 0x80 | 31 gives type 31 (SelectionNotify) with
  // `send_event` True.
  const int type = raw.response_type & ~kSentEventFlag;
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xany.serial = raw.full_sequence;
  event.xany.send_event = (raw.response_type & kSentEventFlag) != 0 ? True : False;
  event.xany.display = display;
  switch (type) {
    case XCB_SELECTION_REQUEST: {
      const auto& wire = as<xcb_selection_request_event_t>(raw);
      XSelectionRequestEvent& request = event.xselectionrequest;
      request.type = SelectionRequest;
      request.owner = wire.owner;
      request.requestor = wire.requestor;
      request.selection = wire.selection;
      request.target = wire.target;
      request.property = wire.property;
      request.time = wire.time;
      return event;
    }
    case XCB_SELECTION_NOTIFY: {
      const auto& wire = as<xcb_selection_notify_event_t>(raw);
      XSelectionEvent& notify = event.xselection;
      notify.type = SelectionNotify;
      notify.requestor = wire.requestor;
      notify.selection = wire.selection;
      notify.target = wire.target;
      notify.property = wire.property;
      notify.time = wire.time;
      return event;
    }
    case XCB_SELECTION_CLEAR: {
      const auto& wire = as<xcb_selection_clear_event_t>(raw);
      XSelectionClearEvent& clear = event.xselectionclear;
      clear.type = SelectionClear;
      // In SelectionClear the wire's `owner` is the window that lost the selection, which Xlib
      // calls `window`.
      clear.window = wire.owner;
      clear.selection = wire.selection;
      clear.time = wire.time;
      return event;
    }
    case XCB_PROPERTY_NOTIFY: {
      const auto& wire = as<xcb_property_notify_event_t>(raw);
      XPropertyEvent& change = event.xproperty;
      change.type = PropertyNotify;
      change.window = wire.window;
      change.atom = wire.atom;
      change.time = wire.time;
      change.state = wire.state;
      return event;
    }
    case XCB_DESTROY_NOTIFY: {
      const auto& wire = as<xcb_destroy_notify_event_t>(raw);
      XDestroyWindowEvent& destroyed = event.xdestroywindow;
      destroyed.type = DestroyNotify;
      // `event` is the window the notice was selected on, and `window` is the one destroyed.
      destroyed.event = wire.event;
      destroyed.window = wire.window;
      return event;
    }
    default:
      break;
  }
  // XFIXES codes are given out by the server at run time, so this test cannot be a case label.
  // Every other code yields none.
  if (type != xfixes_event_base + XFixesSelectionNotify) return std::nullopt;
  const auto& wire = as<XfixesSelectionNotifyWire>(raw);
  auto& notice = reinterpret_cast<XFixesSelectionNotifyEvent&>(event);
  notice.type = type;
  // The subtype tells a new owner apart from an owner whose window was destroyed or whose client
  // closed; the session treats ClientCloseNotify apart.
  notice.subtype = wire.subtype;
  notice.window = wire.window;
  notice.owner = wire.owner;
  notice.selection = wire.selection;
  notice.timestamp = wire.timestamp;
  notice.selection_timestamp = wire.selection_timestamp;
  return event;
}

}  // namespace quivra_desktop_lib::platform::x11
