#pragma once

#include <optional>
#include <string>

#include "app/window_records.hpp"
#include "shell/tray.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace quivra_desktop_lib::shell::gtk {

// Loop thread. The window of `record`: title, size and minimum size, decorations, resizing,
// focus, keep-above, task-bar hint, centred; a transparent record gets an RGBA visual and paints
// nothing of its own, and one that shows only a page element is an override-redirect window that
// no window manager frames. Not shown, and without its web view yet (add_web_view).
[[nodiscard]] GtkWidget* build_window(const app::WindowRecord& record,
                                      const std::optional<TrayIcon>& icon);

// Loop thread. Puts a web view (in `related`'s web process when given; drawing no background for
// a transparent record) into `window` and starts loading the record's page in it.
[[nodiscard]] WebKitWebView* add_web_view(GtkWidget* window, const app::WindowRecord& record,
                                          WebKitWebContext* context, WebKitWebView* related,
                                          const std::string& bridge_script, bool developer_tools);

// Loop thread. Resizes `window`; a window the user may not resize keeps exactly this size.
void resize_window(GtkWidget* window, int width, int height, bool user_resizable);

}  // namespace quivra_desktop_lib::shell::gtk
