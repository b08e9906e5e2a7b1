#pragma once

#include <optional>
#include <string>

#include "app/window_records.hpp"
#include "shell/tray.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace quivra_desktop_lib::shell::gtk {

struct BuiltWindow {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
};

// Loop thread. The window of `record` with its web view loading the record's page: title, size
// and minimum size, decorations, resizing, focus, keep-above, task-bar hint, centred; a
// transparent record gets an RGBA visual, paints nothing of its own and its view draws no
// background. Not shown yet.
[[nodiscard]] BuiltWindow build_window(const app::WindowRecord& record, WebKitWebContext* context,
                                       const std::string& bridge_script, bool developer_tools,
                                       const std::optional<TrayIcon>& icon);

// Loop thread. Resizes `window`; a window the user may not resize keeps exactly this size.
void resize_window(GtkWidget* window, int width, int height, bool user_resizable);

}  // namespace quivra_desktop_lib::shell::gtk
