#pragma once

// Without a StatusNotifier host the indicator falls back to GTK's status icon: an XEmbed plug
// that a tray host reparents into a window of its own, the embedder. When the host destroys that
// window (as a host does when it drops an icon), or ends without having put the icon in its
// save-set, the X server destroys the icon's window with it. GTK takes a window it did not destroy
// itself for lost: it destroys the toplevel, leaving the status icon with a freed widget, and
// GDK's clean-up of the window fails with X errors. The keeper, told of the destruction ahead of
// GDK, lets the window go as GTK lets go of a window it destroys itself and has the icon make a
// new one and ask to dock again, as GTK does when a host hands the icon back to the root: at once
// to a host still there, else to the next one that announces itself.
namespace quivra_desktop_lib::shell::gtk {

// Loop thread, with an X display; later calls do nothing. Covers every tray icon, also one the
// indicator makes later.
void keep_tray_icons();

}  // namespace quivra_desktop_lib::shell::gtk
