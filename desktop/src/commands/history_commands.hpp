#pragma once

#include <string>
#include <string_view>

#include "app_handle.hpp"
#include "commands/command_bodies.hpp"
#include "state/status_builder.hpp"

namespace quivra_desktop_lib::commands {

inline constexpr std::string_view kVaultGoneMessage =
    "RAM SessionVault expired or shredded (HTTP 410 Gone).";
inline constexpr std::string_view kHistoryItemMissingMessage =
    "History item not found, expired, or already shredded.";
inline constexpr std::string_view kBlockedEntryMessage =
    "Blocked entry cannot be copied (Layer-7 Fail-Closed policy).";
inline constexpr std::string_view kCopiedSafeTwinSummary =
    "Copied Safe Twin (locked for ChatGPT/Claude)";
inline constexpr std::string_view kCopiedRealTextSummary =
    "Copied Enriched Real Data (ready for Word/Outlook)";
inline constexpr std::string_view kHistoryClearedSummary = "Clipboard History zeroized in RAM";

// The commands on the clipboard history. Each does its work on the state in one section under the
// state lock, clipboard calls included, and emits no event. The age limit (entries 1800 s old or
// older on the wall clock are dropped) applies to listing and copying only.

// The history, newest first, after dropping aged entries.
[[nodiscard]] CommandResult list_clipboard_history(const AppHandle& app);

// Writes the entry's Safe Twin (`use_safe_twin`) or real text to the clipboard as our own transient
// item and remembers it as the owned item. Errors, in the order checked: a shredded or expired
// vault (kVaultGoneMessage; the history is wiped and the owned record dropped, the clipboard left
// alone), an unknown or aged id (kHistoryItemMissingMessage), a blocked entry
// (kBlockedEntryMessage; counts a fail-closed block), the clipboard backend's own failure text.
// Reply: the new status sentence.
[[nodiscard]] CommandResult copy_history_entry(const AppHandle& app, const std::string& id,
                                               bool use_safe_twin);

// Flips the pin of the entry with `id` (no age limit); an unknown id changes nothing. Reply: the
// history.
[[nodiscard]] CommandResult toggle_pin_history(const AppHandle& app, const std::string& id);

// Removes the entry with `id` (no age limit). When the owned record names it, the clipboard is
// cleared if it still shows our item, and the record is dropped either way. Reply: the history.
[[nodiscard]] CommandResult delete_history_entry(const AppHandle& app, const std::string& id);

// Takes our own item off the clipboard (if still there), wipes every entry, pinned ones too, and
// sets the status sentence; the vault stays. Reply: the status, built with the lock released.
// Blocks on `probe`: a worker thread only.
[[nodiscard]] CommandResult clear_clipboard_history(const AppHandle& app,
                                                    const TierStatusProbe& probe);

}  // namespace quivra_desktop_lib::commands
