/*
 * Implements the one BroadcastingShell member that does more than forward.
 */
#include "test_host/broadcasting_shell.hpp"

#include "page/bridge_protocol.hpp"
#include "quivra_core/secret_string.hpp"

namespace quivra_desktop_lib::test_host {

std::expected<void, std::string> BroadcastingShell::emit(std::string_view event,
                                                         const nlohmann::ordered_json& payload) {
  auto emitted = inner_->emit(event, payload);
  // Only an emit the inner shell accepted is broadcast; a failure is returned without publishing.
  if (emitted) {
    std::string message = page::bridge_event_message(event, payload);
    hub_->publish(message);
    // publish copied the text into each subscriber's queue, so the local copy is wiped.
    quivra_core::zeroize_string(message);
  }
  return emitted;
}

}  // namespace quivra_desktop_lib::test_host
