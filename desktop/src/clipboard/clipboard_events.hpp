#pragma once

#include <string>
#include <string_view>

#include "app_handle.hpp"
#include "state/clipboard_action_response.hpp"
#include "state/inner_state.hpp"

// Events and status sentences of the clipboard pipeline (the Mode 2 watcher and the Mode 1
// operations). All are emitted while the state lock is held; a refused emit is dropped.
namespace quivra_desktop_lib::clipboard {

// Payload: the new status sentence as a JSON string.
inline constexpr std::string_view kHistoryUpdatedEvent = "quivra://history-updated";
// Payload: a ClipboardActionResponse.
inline constexpr std::string_view kClipboardEvent = "quivra://clipboard-event";
// The history-updated payload after the age purge or the vault's rotation.
inline constexpr std::string_view kExpiredEntriesPurged = "Expired RAM entries purged";

// Emits kHistoryUpdatedEvent with `sentence`.
void emit_history_updated(const AppHandle& app, std::string_view sentence);

// Stores `sentence` as the status sentence of `state` (lock held) and emits it.
void announce(const AppHandle& app, state::InnerState& state, std::string sentence);

// Emits kClipboardEvent with `response`.
void emit_clipboard_event(const AppHandle& app, const state::ClipboardActionResponse& response);

}  // namespace quivra_desktop_lib::clipboard
