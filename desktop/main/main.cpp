#include <X11/Xlib.h>

#include "app/run.hpp"
#include "support/wipe_on_free.hpp"

int main(int /*argc*/, char** argv) {
  // Before anything allocates: freed buffers may have held the user's text.
  quivra_desktop_lib::support::ensure_wipe_on_free(argv);
  // Before any display opens: the toolkit's display is read by a thread of ours too, which Xlib
  // allows only with its locks, made here (some builds of libX11 make them when loaded).
  XInitThreads();
  return quivra_desktop_lib::app::run();
}
