#pragma once

#include <X11/Xlib.h>

#include <cstddef>

namespace quivra_desktop_lib::platform::x11 {

// Requests aimed at another client's window, which may vanish at any moment. Each is sent through
// XCB unchecked: an error comes back in the connection's event stream, which XCB owns and where it
// is dropped as it is read, so it never reaches Xlib's process-wide error handler (which a toolkit
// in the same process may own). A checked request whose reply is discarded would instead wait in
// a list XCB walks for every new one, which thousands of answers to a flood made quadratic. None
// waits for the server.

// Replaces `property` on `window` with `items` units of `format` bits (8 or 32) from `data`.
void put_property(Display* display, Window window, Atom property, Atom type, int format,
                  const void* data, std::size_t items);

// Tells `requestor` that its conversion is done (`property`) or refused (None); the caller
// flushes.
void send_selection_notify(Display* display, Window requestor, Atom selection, Atom target,
                           Atom property, Time time);

// Replaces our event mask on `window` with `mask`.
void select_events(Display* display, Window window, long mask);

}  // namespace quivra_desktop_lib::platform::x11
