#include "page/bridge_protocol.hpp"

#include <vector>

#include "quivra_core/secret_string.hpp"

namespace quivra_desktop_lib::page {
namespace {

template <typename Json>
std::string ascii_json(const Json& value) {
  return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

// Depth of the deepest array or object, counted without parsing; brackets inside strings do not
// count. The parser itself does not recurse, but code that later walks the arguments may.
std::size_t nesting_depth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

BridgeCall::~BridgeCall() {
  wipe_json_strings(args);
}

std::expected<BridgeCall, std::string> parse_bridge_call(std::string_view message) {
  if (message.size() > kMaxBridgeMessageBytes) return std::unexpected("Message too large.");
  if (nesting_depth(message) > kMaxBridgeMessageDepth) {
    return std::unexpected("Message nested too deeply.");
  }
  nlohmann::json parsed = nlohmann::json::parse(message, nullptr, false);
  // From here on `parsed` may hold user text; BridgeCall wipes it on every path.
  BridgeCall holder({}, std::move(parsed));
  if (holder.args.is_discarded()) return std::unexpected("Message is not JSON.");
  if (!holder.args.is_object()) return std::unexpected("Message is not an object.");
  const auto cmd = holder.args.find("cmd");
  if (cmd == holder.args.end() || !cmd->is_string()) {
    return std::unexpected("Message has no command name.");
  }
  nlohmann::json args;
  if (const auto found = holder.args.find("args"); found != holder.args.end()) {
    if (!found->is_object() && !found->is_null()) {
      return std::unexpected("Command arguments must be an object or null.");
    }
    args = std::move(*found);
  }
  return BridgeCall(cmd->get<std::string>(), std::move(args));
}

std::string bridge_success_reply(const nlohmann::ordered_json& value) {
  // Written around the value rather than copying it into a new document: it may hold user text.
  return R"({"ok":true,"value":)" + ascii_json(value) + "}";
}

std::string bridge_reply(bool ok, std::string_view value_json) {
  std::string reply = ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
  reply.reserve(reply.size() + value_json.size() + 1);
  reply += value_json;
  reply += '}';
  return reply;
}

std::string bridge_error_reply(std::string_view error) {
  return ascii_json(nlohmann::ordered_json{{"ok", false}, {"error", error}});
}

std::string bridge_event_message(std::string_view event, const nlohmann::ordered_json& payload) {
  return R"({"event":)" + ascii_json(nlohmann::ordered_json(event)) + R"(,"payload":)" +
         ascii_json(payload) + "}";
}

std::string bridge_dispatch_script(std::string_view event, const nlohmann::ordered_json& payload) {
  // ASCII-only JSON is also a valid script expression (no raw U+2028 or U+2029).
  return "window.__QUIVRA_HOST__.__dispatch(" + ascii_json(nlohmann::ordered_json(event)) + ", " +
         ascii_json(payload) + ");";
}

namespace {

template <typename Json>
void wipe_strings(Json& value) noexcept {
  std::vector<Json*> pending{&value};
  while (!pending.empty()) {
    Json* current = pending.back();
    pending.pop_back();
    if (current->is_string()) {
      quivra_core::zeroize_string(current->template get_ref<std::string&>());
    } else if (current->is_object()) {
      for (auto& [key, member] : current->items()) pending.push_back(&member);
    } else if (current->is_array()) {
      for (auto& element : *current) pending.push_back(&element);
    }
  }
}

}  // namespace

void wipe_json_strings(nlohmann::json& value) noexcept {
  wipe_strings(value);
}
void wipe_json_strings(nlohmann::ordered_json& value) noexcept {
  wipe_strings(value);
}

}  // namespace quivra_desktop_lib::page
