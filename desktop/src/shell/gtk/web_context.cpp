/*
 * Builds the one shared WebKit context and the views inside it. create_web_context picks a
 * persistent or ephemeral data manager and registers the app scheme, whose requests
 * answer_page_request serves from the caller's asset span. create_web_view gives each view its own
 * content manager, which carries the bridge script for the app origin, and its own settings. It
 * then connects handlers that keep navigation on URIs app_request_target accepts and refuse new
 * windows and permissions. The context must exist before any view is made from it.
 */
#include "shell/gtk/web_context.hpp"

#include <webkit2/webkit2.h>

#include "page/page_serving.hpp"
#include "shell/gtk/app_scheme.hpp"

namespace quivra_desktop_lib::shell::gtk {

namespace {

// Carries the span through the scheme callback's gpointer. The context's scheme registration owns
// it and deletes it through its destroy notify. The span never owns the assets it points at.
struct SchemeAssets {
  std::span<const page::EmbeddedAsset> assets;
};

// The GError is made here and freed once the request has been finished with it.
void finish_with_error(WebKitURISchemeRequest* request, const std::string& text) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, text.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// The URI becomes a target, and the target becomes a page. An unknown target finishes as "Not
// found."; a failed serve finishes with that failure's own text. Anything else is answered with
// the page's body, status and headers.
void answer_page_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& assets = static_cast<SchemeAssets*>(data)->assets;
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A null URI goes through as an empty string rather than null.
  const auto target = app_request_target(uri ? uri : "");
  if (!target) {
    finish_with_error(request, "Not found.");
    return;
  }
  auto response = page::serve_page(assets, *target);
  if (!response) {
    finish_with_error(request, response.error());
    return;
  }
  // The body is moved onto the heap so the GBytes can point at it without a copy. The free func
  // deletes the string when the last reference to the bytes drops, which may be after this
  // function returns.
  auto* body = new std::string(std::move(response->body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer owned) { delete static_cast<std::string*>(owned); },
      body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* answer =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response->status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response->headers) {
    // Each name and value is copied into a std::string to get a NUL-terminated C string.
    soup_message_headers_append(headers, std::string(name).c_str(), std::string(value).c_str());
  }
  // With its own headers the response takes its type from them; under "nosniff" a stylesheet
  // without one is dropped.
  if (!response->mime_type.empty()) {
    // Replace rather than append, so only one Content-Type remains even if the served headers
    // carried one.
    soup_message_headers_replace(headers, "Content-Type", response->mime_type.c_str());
    // The parameters are cut off, so "text/css; charset=utf-8" becomes "text/css". With no ';',
    // find gives npos and the whole type is kept.
    const std::string bare = response->mime_type.substr(0, response->mime_type.find(';'));
    webkit_uri_scheme_response_set_content_type(answer, bare.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer);
  // Only this function's own references are dropped here.
  g_object_unref(answer);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Navigations pass only for URIs app_request_target accepts, and new-window actions are ignored.
// Returning TRUE marks a decision as handled. Every other decision type returns FALSE and is left
// to the default handling.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(navigation);
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // A navigation without a URI is ignored as well.
      if (uri && app_request_target(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

// Returning null from "create" means no new view is made.
GtkWidget* refuse_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

// Every request is denied, and TRUE keeps the default handling from running.
gboolean deny_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

}  // namespace

WebKitWebContext* create_web_context(std::span<const page::EmbeddedAsset> assets,
                                     const std::optional<std::filesystem::path>& data_directory) {
  // With a directory such as /d, data goes under /d/data and cache under /d/cache.
  WebKitWebsiteDataManager* data =
      data_directory ? webkit_website_data_manager_new(
                           "base-data-directory", (*data_directory / "data").c_str(),
                           "base-cache-directory", (*data_directory / "cache").c_str(), nullptr)
                     : webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  // Only the local reference is dropped; the context was built with the manager.
  g_object_unref(data);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), answer_page_request, new SchemeAssets{assets},
      [](gpointer owned) { delete static_cast<SchemeAssets*>(owned); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  return context;
}

WebKitWebView* create_web_view(WebKitWebContext* context, WebKitWebView* related,
                               const std::string& bridge_script, bool developer_tools,
                               bool transparent) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  const std::string origin_pattern = std::string(kAppOrigin) + "/*";
  const char* allowed[] = {origin_pattern.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  // The manager was given the script, so the local reference is dropped.
  webkit_user_script_unref(script);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, developer_tools);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // The pages are small and mostly still: GL compositing would load a GL stack into the web
  // process (on a machine without a GPU, a software one of 35 MB) and keep layer buffers per page.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  // A related view takes its context from `related`; the convenience constructor would also
  // share that view's settings and content manager, which must stay per view.
  auto* view = WEBKIT_WEB_VIEW(
      related != nullptr
          ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                         manager, "settings", settings, nullptr)
          : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                         manager, "settings", settings, nullptr));
  // The view was constructed with both, so the local references go.
  g_object_unref(settings);
  g_object_unref(manager);
  if (transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(refuse_new_view), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(deny_permission), nullptr);
  return view;
}

}  // namespace quivra_desktop_lib::shell::gtk
