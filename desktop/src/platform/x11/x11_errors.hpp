#pragma once

#include <X11/Xlib.h>

namespace quivra_desktop_lib::platform::x11 {

// A safety net: requests that can fail in routine use (those aimed at other clients' windows,
// atom names from outside lists) have their errors come back where the connection reads them and
// never reach Xlib's error handler, but Xlib's default handler would end the process on any other
// error (of a round trip Xlib makes). Errors on displays registered here
// are ignored; errors on any other display go to the handler installed before (so a toolkit's
// own connection keeps its behaviour). The same holds for a broken connection (another client
// ended it, as xkill does): on a registered display the call that met it returns and every later
// call returns at once, where Xlib, or a toolkit's handler, would end the program. The handlers
// are process-wide: register after the toolkit has installed its own.
void absorb_errors_of(Display* display);
// Installs the handlers now, as the first `absorb_errors_of` would, registering no display. GDK
// keeps the handler it finds when it pushes its first error trap, to put back when it pops its
// last, and warns when the handler changes while one of its traps is pushed: a shell that keeps a
// trap pushed for good installs these first.
void install_error_handlers();
void stop_absorbing_errors_of(Display* display);

// Whether the connection of `display` has failed (another client ended it, as xkill does). Once
// it has, Xlib can no longer take the socket back from XCB and any request it makes writes through
// a null buffer: no Xlib call but `close_display` may be made on it any more.
bool connection_failed(Display* display);

// Closes `display` and forgets its registration. A failed connection is closed without the
// requests XCloseDisplay would make on it.
void close_display(Display* display);

}  // namespace quivra_desktop_lib::platform::x11
