#pragma once

#include <X11/Xlib.h>

namespace quivra_desktop_lib::platform::x11 {

// Xlib's default error handler ends the process; a requestor that vanishes while we answer it is
// routine for a clipboard owner. Errors on displays registered here are ignored; errors on any
// other display go to the handler that was installed before (so a toolkit's own connection keeps
// its behaviour).
void absorb_errors_of(Display* display);
void stop_absorbing_errors_of(Display* display);

}  // namespace quivra_desktop_lib::platform::x11
