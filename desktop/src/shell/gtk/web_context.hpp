#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "page/embedded_front_end.hpp"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace quivra_desktop_lib::shell::gtk {

// Loop thread. The one web context all windows share (one page storage, so a theme chosen in one
// window reaches the others): pages of the app scheme answered from `assets` (sorted by path, kept
// alive by the caller) with the page policy, the scheme secure and CORS-enabled. Website data is
// kept under `data_directory`, or nowhere when none. The caller owns the returned reference.
[[nodiscard]] WebKitWebContext* create_web_context(
    std::span<const page::EmbeddedAsset> assets,
    const std::optional<std::filesystem::path>& data_directory);

// Loop thread. A web view in `context` whose pages get `bridge_script` before their own scripts,
// that never leaves the application's origin (other navigations and new windows are refused),
// denies every permission request, and draws no background when `transparent`. With `related`,
// the view runs in that view's web process (all our pages are one origin with one grant, so a
// process each buys nothing but memory); its settings and content manager stay its own, so script
// messages still name the view they came from. The view is floating (the window takes it).
[[nodiscard]] WebKitWebView* create_web_view(WebKitWebContext* context, WebKitWebView* related,
                                             const std::string& bridge_script, bool developer_tools,
                                             bool transparent);

}  // namespace quivra_desktop_lib::shell::gtk
