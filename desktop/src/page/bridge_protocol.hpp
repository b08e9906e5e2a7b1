#pragma once

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quivra_desktop_lib::page {

// Largest bridge message read: room for a 512 KB text even when every byte is escaped.
inline constexpr std::size_t kMaxBridgeMessageBytes = std::size_t{8} << 20;
// Deepest nesting of arrays and objects accepted in a message.
inline constexpr std::size_t kMaxBridgeMessageDepth = 64;

// One command call from a page. The arguments may hold user text: every string in them is wiped
// when the call is destroyed.
struct BridgeCall {
  std::string cmd;
  // An object, or null when the page passed none.
  nlohmann::json args;

  BridgeCall() = default;
  BridgeCall(std::string command, nlohmann::json arguments)
      : cmd(std::move(command)), args(std::move(arguments)) {}
  BridgeCall(const BridgeCall&) = delete;
  BridgeCall& operator=(const BridgeCall&) = delete;
  BridgeCall(BridgeCall&&) noexcept = default;
  BridgeCall& operator=(BridgeCall&&) noexcept = default;
  ~BridgeCall();
};

// Reads a message {"cmd": text, "args": object or null} (a missing "args" counts as null; other
// keys are ignored). Refused with a short text, so that nothing is dispatched: more than
// `kMaxBridgeMessageBytes` bytes, not JSON (invalid UTF-8 included), nested deeper than
// `kMaxBridgeMessageDepth`, not an object, no text "cmd", "args" neither object nor null.
[[nodiscard]] std::expected<BridgeCall, std::string> parse_bridge_call(std::string_view message);

// {"ok":true,"value":value}, ASCII only (invalid UTF-8 in strings becomes U+FFFD). The value is
// not copied; the text returned holds whatever user text it held, for the caller to wipe.
[[nodiscard]] std::string bridge_success_reply(const nlohmann::ordered_json& value);

// {"ok":true,"value":...} or {"ok":false,"error":...} around a value already serialised as JSON
// (a command's result, or its error as a JSON string, as the dispatcher writes them).
[[nodiscard]] std::string bridge_reply(bool ok, std::string_view value_json);

// {"ok":false,"error":text}, ASCII only.
[[nodiscard]] std::string bridge_error_reply(std::string_view error);

// {"event":name,"payload":payload}, ASCII only and on one line: one server-sent event's data.
[[nodiscard]] std::string bridge_event_message(std::string_view event,
                                               const nlohmann::ordered_json& payload);

// The statement a web view evaluates to deliver an event to the page's listeners.
[[nodiscard]] std::string bridge_dispatch_script(std::string_view event,
                                                 const nlohmann::ordered_json& payload);

// Overwrites every string value held in `value` with zeros, without recursion. Object keys stay:
// they are argument names, not user text.
void wipe_json_strings(nlohmann::json& value) noexcept;
void wipe_json_strings(nlohmann::ordered_json& value) noexcept;

}  // namespace quivra_desktop_lib::page
