/*
 * Reacts when the frontmost application changes. The rules, the history and our owned item decide
 * whether the clipboard is rewritten, cleared or left alone. A write or clear happens only if the
 * clipboard still shows the expected change count. When our own item asks for nothing and a
 * trusted application comes to the front while the vault is live, the clipboard is read with the
 * lock released, and a reply holding live placeholders is rehydrated instead. The front counts as
 * handled only after a write or clear succeeds, or when nothing is to be done, so a refused or
 * failed action is looked at again on the next tick.
 */
#include <algorithm>
#include <optional>
#include <utility>

#include "clipboard/clipboard_alerts.hpp"
#include "clipboard/clipboard_events.hpp"
#include "clipboard/decisions.hpp"
#include "clipboard/own_writes.hpp"
#include "clipboard/vault_tokens.hpp"
#include "clipboard/watcher_steps.hpp"
#include "platform/clipboard.hpp"
#include "platform/pasteboard_types.hpp"
#include "router/route_resolution.hpp"

namespace quivra_desktop_lib::clipboard::detail {

namespace {

using platform::FrontmostApp;
using Guard = state::DesktopState::Guard;

// A directive to carry out, with the count the clipboard must still show.
struct FocusAction {
  WatcherDirective directive;
  // The change count a write or clear requires: the count read before locking, or the count of the
  // snapshot that a rehydrated reply came from.
  std::int64_t expected_count = 0;
  // Set when the write restores a reply found on the clipboard (not our own item).
  std::optional<std::string> arrival_entry_id;
};

// What to do about `front`, and whether that hinges on a reply on the clipboard: a reply with live
// placeholders is rehydrated for a trusted application when our own item calls for nothing.
struct FocusDecision {
  FocusAction action;
  // True only when the switch itself asks for nothing, so a reply on the clipboard never overrides
  // a write or clear about our own item.
  bool wants_arrival = false;
};

// Pure with respect to `s`, so it can be called again after the lock is retaken and answer for the
// state as it then stands.
FocusDecision decide(const state::InnerState& s, const FrontmostApp& front, std::int64_t count,
                     const WatcherSwitches& switches) {
  const FocusSwitchContext context{.rules = s.rules,
                                   .history = s.history,
                                   .owned = s.owned_clipboard,
                                   .change_count = count,
                                   .policy_mode = s.policy_mode,
                                   .auto_scrub = switches.auto_scrub,
                                   .auto_rehydrate = switches.auto_rehydrate};
  FocusDecision decision{FocusAction{on_focus_switch(front, context), count, std::nullopt}};
  decision.wants_arrival =
      std::holds_alternative<WatcherDirective::None>(decision.action.directive.action) &&
      switches.auto_rehydrate && !s.vault.is_empty() && !s.vault.is_shredded() &&
      router::is_trusted_local_for_rules(front, s.rules, s.default_route());
  return decision;
}

// The reply found on the clipboard gets its real values back for the paste.
void rehydrate_on_arrival(state::InnerState& s, const platform::ClipboardSnapshot& snapshot,
                          const FrontmostApp& front, FocusAction& action) {
  // Leaves the action at None for an oversized text or one without any live placeholder, before
  // any rehydration work is done.
  if (snapshot.oversized || snapshot.text.size() > platform::kClipboardTextCap ||
      !contains_active_vault_token(snapshot.text.view(), s.vault)) {
    return;
  }
  const FocusArrivalContext context{.rules = s.rules,
                                    .policy_mode = s.policy_mode,
                                    .vault = s.vault,
                                    .history = s.history,
                                    .clip_number = s.next_clip_id,
                                    .enabled = true};
  auto arrival = rehydrate_on_trusted_focus_arrival(snapshot.text.view(), front, context);
  if (!arrival) return;
  // The clip number is only taken when the rehydration produced something, so a declined arrival
  // uses no number.
  ++s.next_clip_id;
  s.counters.auto_rehydrated_count += arrival->restored;
  s.counters.linkctx_withheld += arrival->withheld;
  action.directive = WatcherDirective{WatcherDirective::Write{
      std::move(arrival->text), std::move(arrival->summary), arrival->mark_transient}};
  // The write must find the clipboard still at the snapshot's count, so a copy made after the
  // unlocked read makes the write refuse.
  action.expected_count = snapshot.change_count;
  action.arrival_entry_id = std::move(arrival->entry_id);
}

// Lowercases ASCII letters only and then searches for substrings. For example, "Auto-rehydrated 3
// token(s)" becomes "auto-rehydrated 3 token(s)", which contains "rehydrat", so the write raises
// the restored alert.
bool announces_restore(std::string_view summary) {
  std::string lower(summary);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
  });
  for (const std::string_view word : {"rehydrat", "restored", "enriched", "real data"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

// Linear search of the history; null when nothing is owned or the owned entry is no longer in the
// history.
const history::ClipboardHistoryEntry* owned_entry(const state::InnerState& s) {
  if (!s.owned_clipboard) return nullptr;
  const auto it = std::find_if(s.history.begin(), s.history.end(), [&](const auto& entry) {
    return entry.id == s.owned_clipboard->entry_id;
  });
  return it == s.history.end() ? nullptr : &*it;
}

void write_on_focus(const AppHandle& app, state::InnerState& s, WatcherLocal& local,
                    const FrontmostApp& front, WatcherDirective::Write& write,
                    const FocusAction& action) {
  const auto written = write_own_if_unchanged(app, s, write.text.view(), action.expected_count,
                                              write.mark_transient);
  // A newer item won, or the backend failed: the switch is looked at again on the next tick.
  if (!written) {
    (void)failed_in_backend(local, written.error(), "write", action.expected_count);
    return;
  }
  // Recording our own count keeps the change step from reading our write as a new copy.
  local.last_seen_count = *written;
  // A rehydrated reply becomes the owned item with its twin unlocked; otherwise the item we
  // already own follows our write to its new count.
  if (action.arrival_entry_id) {
    s.owned_clipboard = state::OwnedClipboard{*action.arrival_entry_id, *written, false};
  } else if (s.owned_clipboard) {
    s.owned_clipboard->change_count = *written;
  }
  announce(app, s, write.summary);
  const history::ClipboardHistoryEntry* entry = owned_entry(s);
  if (announces_restore(write.summary)) {
    // The larger of the span and restored counts, for example 2 spans and 3 restored gives 3; 1
    // when the entry cannot be found.
    const std::uint64_t count = entry ? std::max(entry->span_count, entry->restored_count) : 1;
    raise_alert(app, s, kPiiRestoredAlert, write.summary, front.name, count, 0);
  } else {
    raise_alert(app, s, kPiiRemovedAlert, write.summary, front.name, entry ? entry->span_count : 1,
                0, std::string(write.text.view()));
  }
  // Marked handled only here, after the write succeeded.
  local.last_front_identifier = front.identifier;
}

void clear_on_focus(const AppHandle& app, state::InnerState& s, WatcherLocal& local,
                    const FrontmostApp& front, const WatcherDirective::Clear& clear,
                    std::int64_t expected) {
  // `expected` is the count read before the lock, so any copy made since then makes the clear
  // refuse.
  const auto cleared = clear_own_if_unchanged(app, s, expected);
  if (!cleared) {
    (void)failed_in_backend(local, cleared.error(), "clear", expected);
    return;
  }
  local.last_seen_count = *cleared;
  s.owned_clipboard.reset();
  ++s.counters.fail_closed_blocks;
  announce(app, s, clear.summary);
  raise_alert(app, s, kBlockedAlert, clear.summary, front.name, 0, 0);
  local.last_front_identifier = front.identifier;
}

}  // namespace

void run_focus_step(const AppHandle& app, state::DesktopState& shared, WatcherLocal& local,
                    const WatcherSwitches& switches) {
  platform::DesktopPlatform& platform = app.platform();
  const FrontmostApp front = platform::frontmost_app(platform);
  // Still the front that was last handled, so nothing is read or locked.
  if (front.identifier == local.last_front_identifier) return;
  const std::int64_t count = platform::clipboard_sequence(platform);

  std::optional<Guard> guard(lock_state(shared));
  FocusDecision decision = decide(**guard, front, count, switches);
  if (decision.wants_arrival) {
    // The clipboard's owner may take seconds to hand its item over; nobody waits for it under
    // the lock. What changed meanwhile is decided again.
    const std::uint64_t generation = (*guard)->shred_generation;
    // The lock is released before the read; `generation` shows whether a shred happened while it
    // was released.
    guard.reset();
    auto read = platform::read_clipboard(platform, true);
    guard.emplace(lock_state(shared));
    // A shred took the vault the reply's placeholders belong to; the switch is looked at again.
    if ((*guard)->shred_generation != generation) return;
    // Rules, switches or the owned item may have changed while the lock was released, so the
    // decision is made again; the arrival is used only if it is still wanted and the read returned
    // a snapshot.
    decision = decide(**guard, front, count, switches);
    if (decision.wants_arrival && read && *read) {
      rehydrate_on_arrival(**guard, **read, front, decision.action);
    }
  }
  state::InnerState& s = **guard;
  FocusAction& action = decision.action;

  if (auto* write = std::get_if<WatcherDirective::Write>(&action.directive.action)) {
    write_on_focus(app, s, local, front, *write, action);
  } else if (const auto* clear = std::get_if<WatcherDirective::Clear>(&action.directive.action)) {
    clear_on_focus(app, s, local, front, *clear, count);
  } else {
    // Nothing to carry out: the front counts as handled at once.
    local.last_front_identifier = front.identifier;
  }
}

}  // namespace quivra_desktop_lib::clipboard::detail
