/*
 * Turns each answer into a CommandOutcome and hands it to the sink only once; later answers,
 * including the destructor's fallback error, find the sink empty and send nothing.
 */
#include "shell/command_bridge.hpp"

#include "shell/window_shell.hpp"

namespace quivra_desktop_lib::shell {

void CommandReply::ok(const nlohmann::ordered_json& value) {
  send(CommandOutcome{true, serialize_payload(value)});
}

void CommandReply::error(std::string_view text) {
  send(CommandOutcome{false, serialize_payload(nlohmann::ordered_json(std::string(text)))});
}

void CommandReply::send(CommandOutcome outcome) {
  if (!sink_) return;
  // The sink is cleared before it runs, so an answer made from inside it is dropped.
  auto sink = std::exchange(sink_, nullptr);
  sink(std::move(outcome));
}

}  // namespace quivra_desktop_lib::shell
