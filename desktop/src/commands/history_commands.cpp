/*
 * Clipboard history commands, each doing its work as one section under the state lock obtained
 * through registered_state and lock_state. Listing and copying first purge aged entries by the
 * application clock. Copying also checks the vault, writes an entry's text to the system
 * clipboard, and records that write as the owned item. Deleting and clearing later use that record
 * to take our item off the clipboard only if it is still there. Clearing builds its status reply
 * after the lock is released.
 */
#include "commands/history_commands.hpp"

#include <algorithm>

#include "commands/state_access.hpp"
#include "history/history_list.hpp"
#include "history/wall_clock.hpp"
#include "platform/clipboard.hpp"
#include "state/owned_clipboard_release.hpp"

namespace quivra_desktop_lib::commands {

namespace {

// Replies the DTO view of the history, not the entries themselves.
nlohmann::ordered_json history_reply(const state::InnerState& inner) {
  return nlohmann::ordered_json(inner.history_dtos());
}

// The number of purged entries is discarded; only the shortened history matters.
void drop_aged_entries(const AppHandle& app, state::InnerState& inner) {
  (void)history::purge_aged_history(inner.history, history::now_unix_sec(app.clock()));
}

// Every entry, pinned ones included, has its texts wiped before clear() destroys it.
void wipe_history(state::InnerState& inner) {
  for (history::ClipboardHistoryEntry& entry : inner.history) entry.wipe_texts();
  inner.history.clear();
}

}  // namespace

CommandResult list_clipboard_history(const AppHandle& app) {
  auto shared = registered_state(app);
  if (!shared) return std::unexpected(std::move(shared.error()));
  const auto guard = lock_state(**shared);
  drop_aged_entries(app, *guard);
  return history_reply(*guard);
}

CommandResult copy_history_entry(const AppHandle& app, const std::string& id, bool use_safe_twin) {
  auto shared = registered_state(app);
  if (!shared) return std::unexpected(std::move(shared.error()));
  const auto guard = lock_state(**shared);
  state::InnerState& inner = *guard;

  // The vault check comes before purging and lookup, so an expired vault wipes the history
  // whatever id was asked for.
  if (inner.vault.check_ttl_and_shred()) {
    // Without a vault the entries' placeholders mean nothing any more; their texts go too.
    wipe_history(inner);
    inner.owned_clipboard.reset();
    return std::unexpected(std::string(kVaultGoneMessage));
  }
  // Purging before the lookup makes an aged id fail with kHistoryItemMissingMessage, the same as
  // an unknown one.
  drop_aged_entries(app, inner);

  const auto entry = std::ranges::find(inner.history, id, &history::ClipboardHistoryEntry::id);
  if (entry == inner.history.end()) return std::unexpected(std::string(kHistoryItemMissingMessage));
  if (entry->kind == history::HistoryKind::blocked) {
    // Each refused copy of a blocked entry adds one to the fail-closed counter.
    ++inner.counters.fail_closed_blocks;
    return std::unexpected(std::string(kBlockedEntryMessage));
  }

  // Written straight from the entry: no further copy of the text exists in the process.
  const std::string_view text = use_safe_twin ? entry->safe_twin.view() : entry->real_text.view();
  auto written = platform::write_clipboard_if_unchanged(app.platform(), text, std::nullopt, true);
  if (!written) return std::unexpected(std::move(written.error()));

  // The change count returned by the write is stored as the latest own write and in the owned
  // record, where delete later compares it before clearing the clipboard.
  inner.own_write_change_count = *written;
  inner.owned_clipboard = state::OwnedClipboard{id, *written, use_safe_twin};
  const std::string_view summary = use_safe_twin ? kCopiedSafeTwinSummary : kCopiedRealTextSummary;
  inner.last_event_summary = summary;
  // The reply is the summary sentence itself, which is also kept as the last event summary.
  return std::string(summary);
}

CommandResult toggle_pin_history(const AppHandle& app, const std::string& id) {
  auto shared = registered_state(app);
  if (!shared) return std::unexpected(std::move(shared.error()));
  const auto guard = lock_state(**shared);
  for (history::ClipboardHistoryEntry& entry : guard->history) {
    // Every entry with a matching id flips; an unknown id changes nothing, and the history is
    // still the reply.
    if (entry.id == id) entry.pinned = !entry.pinned;
  }
  return history_reply(*guard);
}

CommandResult delete_history_entry(const AppHandle& app, const std::string& id) {
  auto shared = registered_state(app);
  if (!shared) return std::unexpected(std::move(shared.error()));
  const auto guard = lock_state(**shared);
  state::InnerState& inner = *guard;

  if (inner.owned_clipboard && inner.owned_clipboard->entry_id == id) {
    // A newer item from another application stays; the record goes either way.
    if (auto cleared = platform::clear_clipboard_if_unchanged(
            app.platform(), inner.owned_clipboard->change_count)) {
      // Only a clear that actually happened updates the own-write count; otherwise the count stays
      // as it was.
      inner.own_write_change_count = *cleared;
    }
    inner.owned_clipboard.reset();
  }
  (void)history::remove_history_entry(inner.history, id);
  return history_reply(inner);
}

CommandResult clear_clipboard_history(const AppHandle& app, const TierStatusProbe& probe) {
  auto shared = registered_state(app);
  if (!shared) return std::unexpected(std::move(shared.error()));
  {
    const auto guard = lock_state(**shared);
    state::release_owned_clipboard(*guard, app.platform());
    wipe_history(*guard);
    guard->last_event_summary = kHistoryClearedSummary;
  }
  // The locked scope has ended here, so building the status, which calls the probe, does not hold
  // the state lock.
  return status_reply(app, probe);
}

}  // namespace quivra_desktop_lib::commands
