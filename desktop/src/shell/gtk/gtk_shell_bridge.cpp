// Pages to host and back: command calls through the web view's message handler with reply, and
// events pushed into every page.
#include <cstring>

#include "page/bridge_protocol.hpp"
#include "quivra_core/secret_string.hpp"
#include "shell/gtk/app_scheme.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/gtk_shell_parts.hpp"
#include "shell/gtk/page_call.hpp"
#include "shell/gtk/page_script.hpp"

namespace quivra_desktop_lib::shell::gtk {

namespace {

// Text a page gets when its message is not taken.
constexpr std::string_view kForeignPage = "Only the application's own pages may call the host.";
constexpr std::string_view kNotText = "Message is not text.";

// Owns a GLib string that may hold user text: wiped before it is freed.
struct WipedGString {
  char* text;
  ~WipedGString() {
    if (text != nullptr) {
      explicit_bzero(text, std::strlen(text));
      g_free(text);
    }
  }
};

}  // namespace

std::expected<void, std::string> GtkShell::emit(std::string_view event,
                                                const nlohmann::ordered_json& payload) {
  if (!is_valid_event_name(event)) return std::unexpected("invalid event name");
  std::string script = page::bridge_dispatch_script(event, payload);
  auto owned = std::make_shared<quivra_core::SecretString>(script);
  quivra_core::zeroize_string(script);
  queue_.post([this, owned] {
    for (auto& [label, window] : windows_) {
      if (window.view == nullptr) continue;  // its page has not started; it reads state on load
      webkit_web_view_evaluate_javascript(window.view, owned->data(),
                                          static_cast<gssize>(owned->size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    }
  });
  return {};
}

void GtkShell::answer_page(std::shared_ptr<PendingReply> pending, std::string reply_text) {
  auto owned = std::make_shared<quivra_core::SecretString>(reply_text);
  quivra_core::zeroize_string(reply_text);
  queue_.post([pending = std::move(pending), owned] {
    JSCValue* value = jsc_value_new_string(pending->context, owned->str().c_str());
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
  });
}

void GtkShell::on_page_message(const std::string& label, WebKitWebView* view, JSCValue* value,
                               WebKitScriptMessageReply* reply) {
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  // The handler does not say which frame sent the message. Frames other than our own pages
  // cannot exist (navigation stays on our origin and the policy allows frames only from it), so
  // the page in the view decides.
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr || !app_request_target(uri)) {
    answer_page(std::move(pending), page::bridge_error_reply(kForeignPage));
    return;
  }
  if (!jsc_value_is_string(value)) {
    answer_page(std::move(pending), page::bridge_error_reply(kNotText));
    return;
  }
  std::expected<PageCall, std::string> call;
  {
    const WipedGString text{jsc_value_to_string(value)};
    call = read_page_call(text.text != nullptr ? text.text : "");
  }
  if (!call) {
    answer_page(std::move(pending), page::bridge_error_reply(call.error()));
    return;
  }

  std::weak_ptr<GtkShell> weak = weak_from_this();
  CommandReply command_reply([weak, pending](CommandOutcome outcome) {
    std::string text = page::bridge_reply(outcome.ok, outcome.json);
    quivra_core::zeroize_string(outcome.json);
    if (auto shell = weak.lock()) {
      shell->answer_page(pending, std::move(text));
    } else {
      quivra_core::zeroize_string(text);
    }
  });
  auto invocation = std::make_shared<CommandInvocation>(CommandInvocation{
      std::move(call->name), std::move(call->args), label, std::move(command_reply)});
  queue_.post([this, invocation] {
    std::shared_ptr<CommandHandler> handler;
    {
      std::lock_guard lock(mutex_);
      handler = command_handler_;
    }
    if (!handler || !(*handler)(*invocation)) invocation->reply.error(kCommandNotFound);
  });
}

std::future<std::expected<std::string, std::string>> GtkShell::run_page_script(
    std::string_view label, std::string body) {
  auto promise = std::make_shared<std::promise<PageScriptResult>>();
  auto future = promise->get_future();
  queue_.post([this, promise, name = std::string(label), body = std::move(body)] {
    const auto it = windows_.find(name);
    if (it == windows_.end() || it->second.view == nullptr) {
      promise->set_value(std::unexpected("no page in window " + name));
      return;
    }
    call_page_script(it->second.view, body,
                     [promise](PageScriptResult result) { promise->set_value(std::move(result)); });
  });
  return future;
}

}  // namespace quivra_desktop_lib::shell::gtk
