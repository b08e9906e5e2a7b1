#include "shell/gtk/gtk_windows.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>

#include "shell/gtk/app_scheme.hpp"
#include "shell/gtk/web_context.hpp"

namespace quivra_desktop_lib::shell::gtk {

namespace {

int points(double logical) {
  return static_cast<int>(std::lround(logical));
}

GdkPixbuf* pixbuf_of(const TrayIcon& icon) {
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace

void resize_window(GtkWidget* window, int width, int height, bool user_resizable) {
  if (!user_resizable) {
    // GTK sizes a non-resizable window to its content; fixed hints keep the size we ask for
    // while the user still cannot change it.
    GdkGeometry fixed{};
    fixed.min_width = fixed.max_width = width;
    fixed.min_height = fixed.max_height = height;
    gtk_window_set_geometry_hints(
        GTK_WINDOW(window), nullptr, &fixed,
        static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  }
  gtk_window_resize(GTK_WINDOW(window), width, height);
}

GtkWidget* build_window(const app::WindowRecord& record, const std::optional<TrayIcon>& icon) {
  // A window that shows only a page element is left unframed by the window manager: without a
  // compositor a frame's own pixels show around and under the cut window whenever the frame and
  // the window change apart (on each showing, reveal and hide), and a frame's are black.
  const bool overlay = record.transparent && !record.shows_only.empty();
  GtkWidget* window = gtk_window_new(overlay ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
  GtkWindow* as_window = GTK_WINDOW(window);
  gtk_window_set_title(as_window, std::string(record.title).c_str());
  gtk_window_set_decorated(as_window, record.decorations);
  gtk_window_set_deletable(as_window, record.closable);
  gtk_window_set_keep_above(as_window, record.always_on_top);
  gtk_window_set_skip_taskbar_hint(as_window, record.skip_taskbar);
  gtk_window_set_skip_pager_hint(as_window, record.skip_taskbar);
  gtk_window_set_focus_on_map(as_window, record.focused);
  gtk_window_set_accept_focus(as_window, record.focusable);
  if (record.centered) gtk_window_set_position(as_window, GTK_WIN_POS_CENTER);

  // Resizing stays on at the GTK level; a fixed window is held by geometry hints instead.
  gtk_window_set_resizable(as_window, TRUE);
  gtk_window_set_default_size(as_window, points(record.size.width), points(record.size.height));
  if (!record.resizable) {
    resize_window(window, points(record.size.width), points(record.size.height), false);
  } else if (record.min_size) {
    GdkGeometry minimum{};
    minimum.min_width = points(record.min_size->width);
    minimum.min_height = points(record.min_size->height);
    gtk_window_set_geometry_hints(as_window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
  }

  if (icon) {
    GdkPixbuf* pixbuf = pixbuf_of(*icon);
    gtk_window_set_icon(as_window, pixbuf);
    g_object_unref(pixbuf);
  }

  if (record.transparent) {
    GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
    if (rgba != nullptr) gtk_widget_set_visual(window, rgba);
    gtk_widget_set_app_paintable(window, TRUE);
    // The server fills what a window newly shows with its background before the page's pixels
    // arrive; a transparent one shows that as black where nothing blends it. Without a
    // background the screen keeps what it showed there until then.
    g_signal_connect_after(window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                             // Deprecated for drawing; GTK 3 has no other way to unset the
                             // server-side background.
                             G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                             gdk_window_set_background_pattern(gtk_widget_get_window(widget),
                                                               nullptr);
                             G_GNUC_END_IGNORE_DEPRECATIONS
                           }),
                           nullptr);
  }

  return window;
}

WebKitWebView* add_web_view(GtkWidget* window, const app::WindowRecord& record,
                            WebKitWebContext* context, WebKitWebView* related,
                            const std::string& bridge_script, bool developer_tools) {
  WebKitWebView* view =
      create_web_view(context, related, bridge_script, developer_tools, record.transparent);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  webkit_web_view_load_uri(view, app_page_uri(record.url).c_str());
  return view;
}

}  // namespace quivra_desktop_lib::shell::gtk
