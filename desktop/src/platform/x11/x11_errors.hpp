#pragma once

#include <X11/Xlib.h>

namespace quivra_desktop_lib::platform::x11 {

// Xlib's default error handler ends the process; a vanished requestor or a window closed under a
// query is routine for a clipboard client. Errors on displays registered here are recorded for the
// thread that made the call and otherwise ignored; errors on any other display go to the handler
// that was installed before (so a toolkit's own connection keeps its behaviour).
void absorb_errors_of(Display* display);
void stop_absorbing_errors_of(Display* display);

// Records errors raised on this thread between construction and `failed()` (which syncs first).
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  [[nodiscard]] bool failed();

 private:
  Display* display_;
  unsigned long first_serial_;
};

}  // namespace quivra_desktop_lib::platform::x11
