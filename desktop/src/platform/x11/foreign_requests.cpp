/*
 * Wraps three requests to other clients' windows in XCB calls on the connection behind the Xlib
 * display: replacing a property, sending a SelectionNotify and replacing this client's event mask.
 * Each call only queues its request, so the caller decides when to flush.
 */
#include "platform/x11/foreign_requests.hpp"

#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <cstdint>

namespace quivra_desktop_lib::platform::x11 {

void put_property(Display* display, Window window, Atom property, Atom type, int format,
                  const void* data, std::size_t items) {
  xcb_connection_t* connection = XGetXCBConnection(display);
  // `items` counts units of `format` bits, so with format 32 `data` must hold `items` 32-bit
  // values.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window),
                      static_cast<xcb_atom_t>(property), static_cast<xcb_atom_t>(type),
                      static_cast<std::uint8_t>(format), static_cast<std::uint32_t>(items), data);
}

void send_selection_notify(Display* display, Window requestor, Atom selection, Atom target,
                           Atom property, Time time) {
  xcb_connection_t* connection = XGetXCBConnection(display);
  // The protocol sends events as exactly 32 bytes.
  union {
    xcb_selection_notify_event_t notify;
    char bytes[32];
  } event{};
  event.notify.response_type = XCB_SELECTION_NOTIFY;
  event.notify.time = static_cast<xcb_timestamp_t>(time);
  event.notify.requestor = static_cast<xcb_window_t>(requestor);
  event.notify.selection = static_cast<xcb_atom_t>(selection);
  event.notify.target = static_cast<xcb_atom_t>(target);
  event.notify.property = static_cast<xcb_atom_t>(property);
  // With no propagation and an empty mask, the protocol delivers the event to the client that
  // created `requestor`.
  xcb_send_event(connection, 0, static_cast<xcb_window_t>(requestor), XCB_EVENT_MASK_NO_EVENT,
                 event.bytes);
}

void select_events(Display* display, Window window, long mask) {
  xcb_connection_t* connection = XGetXCBConnection(display);
  // Xlib's mask bits are the protocol's.
  const auto value = static_cast<std::uint32_t>(mask);
  // The event mask is the only attribute named, so `value` is the single entry of the value list.
  xcb_change_window_attributes(connection, static_cast<xcb_window_t>(window), XCB_CW_EVENT_MASK,
                               &value);
}

}  // namespace quivra_desktop_lib::platform::x11
