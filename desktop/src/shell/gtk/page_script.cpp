/*
 * Runs a function body in a web view's page through WebKit's asynchronous call. The outcome
 * becomes JSON text or an error message for `done`. The callback moves to the heap and its pointer
 * travels as the call's user data, freed when the completion handler runs.
 */
#include "shell/gtk/page_script.hpp"

#include <webkit2/webkit2.h>

#include <memory>

namespace quivra_desktop_lib::shell::gtk {

void call_page_script(WebKitWebView* view, std::string_view body,
                      std::function<void(PageScriptResult)> done) {
  using Done = std::function<void(PageScriptResult)>;
  webkit_web_view_call_async_javascript_function(
      view, body.data(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Retaking ownership here frees the callback on both return paths.
        const std::unique_ptr<Done> owner(static_cast<Done*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (value == nullptr) {
          // When no value comes back, WebKit's message is used, or "no result" when no GError was
          // set.
          PageScriptResult failed = std::unexpected(error ? error->message : "no result");
          if (error) g_error_free(error);
          (*owner)(std::move(failed));
          return;
        }
        char* json = jsc_value_to_json(value, 0);
        // When `jsc_value_to_json` gives null, the result is reported as the text "undefined".
        PageScriptResult answer = json ? std::string(json) : std::string("undefined");
        g_free(json);
        g_object_unref(value);
        (*owner)(std::move(answer));
      },
      new Done(std::move(done)));
}

}  // namespace quivra_desktop_lib::shell::gtk
