/*
 * Parses one JSON control request, picks a handler by its "action" text and drives the simulated
 * desktop, the headless windows or the emitting shell, returning a bridge success or error reply.
 * Each handler checks its own fields and answers with a bridge error reply rather than throwing.
 * The parsed request is wiped when handle_control returns.
 */
#include "test_host/test_control.hpp"

#include <optional>

#include "page/bridge_protocol.hpp"

namespace quivra_desktop_lib::test_host {
namespace {

using Json = nlohmann::ordered_json;

// Wipes the request's strings when the request is done with.
struct ParsedRequest {
  Json value;
  // Runs after the handler has built its reply, so the text fields the page sent do not linger in
  // freed JSON strings.
  ~ParsedRequest() { page::wipe_json_strings(value); }
};

std::optional<std::string> optional_text(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  // A present key of any other type counts as absent, so {"name":3} gives nullopt.
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::string ok_reply(const nlohmann::ordered_json& value) {
  return page::bridge_success_reply(value);
}

std::string set_clipboard_text(const ControlTargets& targets, const Json& request) {
  const auto text = request.find("text");
  if (text == request.end() || !text->is_string()) {
    return page::bridge_error_reply("set_clipboard_text needs a text \"text\".");
  }
  return ok_reply(targets.desktop->copy_text(text->get_ref<const std::string&>()));
}

std::string set_frontmost_app(const ControlTargets& targets, const Json& request) {
  const auto app = request.find("app");
  // A missing "app" key is treated like null: no application is in front.
  if (app == request.end() || app->is_null()) {
    targets.desktop->set_front_app(std::nullopt);
    return ok_reply(nullptr);
  }
  if (!app->is_object()) {
    return page::bridge_error_reply("set_frontmost_app needs an object or null \"app\".");
  }
  targets.desktop->set_front_app(platform::RunningApp{.bundle_id = optional_text(*app, "bundleId"),
                                                      .name = optional_text(*app, "name")});
  return ok_reply(nullptr);
}

std::string emit_event(const ControlTargets& targets, const Json& request) {
  const auto event = request.find("event");
  if (event == request.end() || !event->is_string()) {
    return page::bridge_error_reply("emit needs a text \"event\".");
  }
  const auto payload = request.find("payload");
  const auto emitted = targets.shell->emit(event->get_ref<const std::string&>(),
                                           payload == request.end() ? Json(nullptr) : *payload);
  if (!emitted) return page::bridge_error_reply(emitted.error());
  return ok_reply(nullptr);
}

std::string press_shortcut(const ControlTargets& targets, const Json& request) {
  const auto accelerator = optional_text(request, "accelerator");
  if (!accelerator) return page::bridge_error_reply("press_shortcut needs \"accelerator\".");
  // ControlTargets leaves press_shortcut empty in hosts without shortcuts, and calling an empty
  // std::function would throw std::bad_function_call.
  if (!targets.press_shortcut) {
    return page::bridge_error_reply("This host has no global shortcuts.");
  }
  const auto pressed = targets.press_shortcut(*accelerator);
  if (!pressed) return page::bridge_error_reply(pressed.error());
  return ok_reply(nullptr);
}

std::string window_log(const ControlTargets& targets, const Json& request) {
  // Operations are performed on the loop; wait for the ones already asked for.
  targets.windows->drain();
  // The log is copied before any clear, so a request with "clear": true still returns the
  // operations it empties.
  nlohmann::ordered_json log = targets.windows->operations();
  const auto clear = request.find("clear");
  if (clear != request.end() && clear->is_boolean() && clear->get<bool>()) {
    targets.windows->clear_logs();
  }
  return ok_reply(log);
}

}  // namespace

std::string handle_control(const ControlTargets& targets, std::string_view body) {
  // Parsing with exceptions turned off makes malformed input a discarded value instead of an
  // exception thrown out of the HTTP handler.
  ParsedRequest request{Json::parse(body, nullptr, false)};
  if (request.value.is_discarded() || !request.value.is_object()) {
    return page::bridge_error_reply("Control request is not a JSON object.");
  }
  // A missing or non-string action leaves nullopt, which equals none of the names below and so
  // reaches the unknown-action reply.
  const std::optional<std::string> action = optional_text(request.value, "action");
  if (action == "set_clipboard_text") return set_clipboard_text(targets, request.value);
  if (action == "set_frontmost_app") return set_frontmost_app(targets, request.value);
  if (action == "emit") return emit_event(targets, request.value);
  if (action == "press_shortcut") return press_shortcut(targets, request.value);
  if (action == "window_log") return window_log(targets, request.value);
  return page::bridge_error_reply("Unknown control action.");
}

}  // namespace quivra_desktop_lib::test_host
