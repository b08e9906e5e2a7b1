/*
 * Emits the pipeline's two shell events with JSON payloads and discards each emit result. announce
 * also keeps the emitted sentence as the state's last event summary.
 */
#include "clipboard/clipboard_events.hpp"

#include <nlohmann/json.hpp>
#include <utility>

namespace quivra_desktop_lib::clipboard {

void emit_history_updated(const AppHandle& app, std::string_view sentence) {
  (void)app.shell().emit(kHistoryUpdatedEvent, nlohmann::ordered_json(sentence));
}

void announce(const AppHandle& app, state::InnerState& state, std::string sentence) {
  // Emitted before the move below, which leaves `sentence` unspecified.
  emit_history_updated(app, sentence);
  state.last_event_summary = std::move(sentence);
}

void emit_clipboard_event(const AppHandle& app, const state::ClipboardActionResponse& response) {
  (void)app.shell().emit(kClipboardEvent, nlohmann::ordered_json(response));
}

}  // namespace quivra_desktop_lib::clipboard
