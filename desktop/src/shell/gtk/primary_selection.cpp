#include "shell/gtk/primary_selection.hpp"

#include <gtk/gtk.h>

#include <mutex>

#include "shell/gtk/gtk_shell.hpp"

namespace quivra_desktop_lib::shell::gtk {

bool release_own_primary_selection() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return false;
  // GDK finds only its own windows here: another client's owner, like none, comes back null.
  GdkWindow* owner = gdk_selection_owner_get_for_display(display, GDK_SELECTION_PRIMARY);
  if (owner == nullptr || gdk_window_get_window_type(owner) == GDK_WINDOW_FOREIGN) return false;
  // WebKit holds a page's selection through GTK's PRIMARY clipboard. Clearing it drops WebKit's
  // copy of the text and gives the selection up. Outside event dispatch GTK stamps the release
  // with the current server time, so a client that takes PRIMARY within that one round trip may
  // lose it again; it loses only its selection, and nothing of ours is left there.
  gtk_clipboard_clear(gtk_clipboard_get_for_display(display, GDK_SELECTION_PRIMARY));
  return true;
}

void GtkShell::release_primary_selection() {
  bool loop_ended = false;
  {
    std::lock_guard lock(mutex_);
    loop_ended = loop_ended_;
  }
  // Nothing posted runs once the loop has ended; the exit handler calls from the loop thread.
  if (loop_ended && on_loop_thread()) {
    (void)release_own_primary_selection();
    return;
  }
  queue_.post([] { (void)release_own_primary_selection(); });
}

}  // namespace quivra_desktop_lib::shell::gtk
