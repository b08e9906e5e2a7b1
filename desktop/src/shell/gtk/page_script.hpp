#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

typedef struct _WebKitWebView WebKitWebView;

namespace quivra_desktop_lib::shell::gtk {

// A page script's result as JSON ("undefined" when it gives none), or WebKit's error text.
using PageScriptResult = std::expected<std::string, std::string>;

// Loop thread. Runs `body` as an async function in `view`'s page and hands its result to `done`,
// on the loop thread; WebKit always calls back, also when the page goes away.
void call_page_script(WebKitWebView* view, std::string_view body,
                      std::function<void(PageScriptResult)> done);

}  // namespace quivra_desktop_lib::shell::gtk
