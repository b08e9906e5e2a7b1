/*
 * Holds and releases X error traps on the default GDK display. Each successful hold needs one
 * counted release, which first waits for the display's answers so their errors are dropped.
 */
#include "shell/gtk/x_errors_at_exit.hpp"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>

namespace quivra_desktop_lib::shell::gtk {

bool hold_x_errors() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
  gdk_x11_display_error_trap_push(display);
  return true;
}

void release_x_errors(int holds) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || holds == 0) return;
  gdk_display_sync(display);
  for (; holds > 0; --holds) gdk_x11_display_error_trap_pop_ignored(display);
}

}  // namespace quivra_desktop_lib::shell::gtk
