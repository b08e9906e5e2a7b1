#include "shell/gtk/tray_icon_keeper.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstring>

#include "shell/gtk/gdk_x_errors.hpp"

namespace quivra_desktop_lib::shell::gtk {

namespace {

// GTK's own class behind the status icon, private to it: known by its name only.
constexpr const char* kTrayIconType = "GtkTrayIcon";

// The tray icon whose own window `destroyed` is, while GTK still takes that window for alive.
GtkWidget* tray_icon_of(const XDestroyWindowEvent& destroyed) {
  // Only the window's own notice; its parent's (the embedder's) comes to the host.
  if (destroyed.event != destroyed.window) return nullptr;
  GdkWindow* window =
      gdk_x11_window_lookup_for_display(gdk_display_get_default(), destroyed.window);
  if (window == nullptr || gdk_window_is_destroyed(window)) return nullptr;
  gpointer widget = nullptr;
  gdk_window_get_user_data(window, &widget);
  if (widget == nullptr || !GTK_IS_WIDGET(widget) ||
      std::strcmp(G_OBJECT_TYPE_NAME(widget), kTrayIconType) != 0) {
    return nullptr;
  }
  return GTK_WIDGET(widget);
}

// Ahead of GDK's handling of each event.
GdkFilterReturn watch_destructions(GdkXEvent* xevent, GdkEvent*, gpointer) {
  const auto* event = static_cast<const XEvent*>(xevent);
  if (event->type != DestroyNotify) return GDK_FILTER_CONTINUE;
  GtkWidget* icon = tray_icon_of(event->xdestroywindow);
  if (icon == nullptr) return GDK_FILTER_CONTINUE;
  const bool shown = gtk_widget_get_visible(icon);
  {
    // Unrealized, the icon's window goes as one GTK destroys itself, its requests failing on the
    // window that is gone; GDK then takes the notice for the end of it.
    const ExpectedXErrors gone_window;
    gtk_widget_hide(icon);
    gtk_widget_unrealize(icon);
  }
  // Realized again, the icon asks the host it knows to dock it; without one, it waits for the
  // next host's announcement, which it watches for as long as it lives.
  if (shown) gtk_widget_show(icon);
  return GDK_FILTER_CONTINUE;
}

}  // namespace

void keep_tray_icons() {
  static bool installed = false;
  GdkDisplay* display = gdk_display_get_default();
  if (installed || display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
  installed = true;
  gdk_window_add_filter(nullptr, watch_destructions, nullptr);
}

}  // namespace quivra_desktop_lib::shell::gtk
