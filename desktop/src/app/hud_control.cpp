/*
 * Hosts the quick-paste window's logic: toggling it, capturing the application in front when it
 * opens, building the context its page reads, and deciding what a paste writes to the clipboard.
 * The capture lives in the shared state as a target plus its opening time, and resolve_hud_target
 * uses it only while both are set and fresh. Context and paste calls hold the state lock, check
 * the vault's lifetime and purge aged history before touching entries.
 */
#include "app/hud_control.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "app/focus_main.hpp"
#include "clipboard/clipboard_events.hpp"
#include "commands/history_commands.hpp"
#include "history/history_list.hpp"
#include "history/wall_clock.hpp"
#include "platform/clipboard.hpp"
#include "quivra_core/engine.hpp"
#include "quivra_core/vault.hpp"
#include "router/route_resolution.hpp"

namespace quivra_desktop_lib::app {

namespace {

// Both fields are cleared together, because resolve_hud_target uses a capture only when both are
// present.
void clear_target(state::InnerState& inner) {
  inner.hud_target.reset();
  inner.hud_opened_at.reset();
}

void wipe_history(state::InnerState& inner) {
  for (history::ClipboardHistoryEntry& entry : inner.history) entry.wipe_texts();
  inner.history.clear();
}

void forget_history(state::InnerState& inner) {
  wipe_history(inner);
  // The record of our own clipboard write goes too, since the entry it names is gone.
  inner.owned_clipboard.reset();
}

// The vault check and the age rule of the paste. True when the vault is gone (the history is then
// forgotten).
bool vault_gone_after_purge(state::InnerState& inner, std::uint64_t now_sec) {
  // True means the vault was shredded just now, so the whole history is dropped and the age purge
  // is skipped, because the list is already empty.
  if (inner.vault.check_ttl_and_shred()) {
    forget_history(inner);
    return true;
  }
  (void)history::purge_aged_history(inner.history, now_sec);
  return false;
}

// Whether the entry would leak past a fail-closed route: only a text the engine lets through,
// that recorded no redaction and whose Safe Twin is the text itself may go.
bool leaks_under_fail_closed(const state::InnerState& inner,
                             const history::ClipboardHistoryEntry& entry, const AppHandle& app) {
  // The check reuses the live configuration but sets mode to 2 and drops the known secrets. Its
  // throwaway vault runs on the app's clock, so the live vault records nothing.
  quivra_core::EngineConfig config = inner.engine_config();
  config.known_secrets.clear();
  config.mode = 2;
  quivra_core::vault::SessionVault throwaway(app.clock_ptr());
  const quivra_core::SanitizeOutcome outcome =
      quivra_core::sanitize(entry.real_text.view(), config, throwaway);
  throwaway.crypto_shred();
  // For example, an entry the engine passes but whose Safe Twin differs from its text, or one that
  // recorded a redaction span, still counts as leaking.
  return outcome.blocked || entry.span_count > 0 ||
         entry.real_text.view() != entry.safe_twin.view();
}

}  // namespace

void toggle_quick_paste_hud(const AppHandle& app) {
  shell::WindowShell& windows = app.shell();
  // Without a hud window, the history view in main stands in for it.
  if (!windows.window_exists("hud")) {
    focus_main_window(app);
    (void)windows.emit(kOpenViewEvent, "history");
    return;
  }
  if (windows.is_visible("hud")) {
    hide_hud_and_clear_target(app);
    return;
  }

  // The front application is read before the lock is taken, so the platform query never runs under
  // the lock.
  platform::FrontmostApp front = platform::frontmost_app(app.platform());
  if (const auto shared = app.state<state::DesktopState>()) {
    const auto guard = lock_state(*shared);
    // When the front application is this one, any older capture is cleared rather than kept, so a
    // paste falls back to the generic target.
    if (router::is_quivra_self(front)) {
      clear_target(*guard);
    } else {
      guard->hud_opened_at = history::now_unix_sec(app.clock());
      guard->hud_target = std::move(front);
    }
  }
  // These window calls run after the guard's scope has ended, with the lock released.
  windows.center("hud");
  windows.show("hud");
  windows.set_focus("hud");
  (void)windows.emit(kHudOpenedEvent, nullptr);
}

void hide_hud_and_clear_target(const AppHandle& app) {
  if (const auto shared = app.state<state::DesktopState>()) {
    const auto guard = lock_state(*shared);
    clear_target(*guard);
  }
  app.shell().hide("hud");
}

platform::FrontmostApp resolve_hud_target(const state::InnerState& inner, std::uint64_t now_sec,
                                          std::string_view os) {
  if (inner.hud_opened_at && inner.hud_target) {
    const std::uint64_t opened = *inner.hud_opened_at;
    // The age is clamped at zero when the clock reads earlier than the opening time. For example,
    // opened at 100 and now 160 gives age 60, still fresh; now 161 is stale.
    const std::uint64_t age = now_sec > opened ? now_sec - opened : 0;
    if (age <= kHudTargetFreshSeconds && !router::is_quivra_self(*inner.hud_target)) {
      return *inner.hud_target;
    }
  }
  // The fallback has an empty identifier and no window title, only the generic name and the
  // platform's os.
  return platform::FrontmostApp{.identifier = "",
                                .name = std::string(kFallbackTargetName),
                                .os = std::string(os),
                                .window_title = std::nullopt};
}

state::HudContext get_hud_context(const AppHandle& app, state::DesktopState& shared) {
  const std::string_view os = app.platform().display_texts().os;
  const auto guard = lock_state(shared);
  state::InnerState& inner = *guard;
  const std::uint64_t now = history::now_unix_sec(app.clock());
  // A vault past its lifetime takes its history along. A shred wiped the history already, and
  // what Mode 2 has recorded since holds nothing to hide, so it stays listed.
  if (inner.vault.check_ttl_and_shred() && inner.vault.is_expired()) forget_history(inner);
  (void)history::purge_aged_history(inner.history, now);

  state::HudContext context;
  context.target_app = resolve_hud_target(inner, now, os);
  // Route and trust are resolved against the same rules and default route that a paste would use.
  const router::RouteAction fallback = inner.default_route();
  context.target_route = router::resolve_route(context.target_app, inner.rules, fallback);
  context.target_trusted_local =
      router::is_trusted_local_for_rules(context.target_app, inner.rules, fallback);
  context.operating_mode = inner.operating_mode;
  context.policy_mode = inner.policy_mode;
  context.shield_armed = inner.shield_armed;
  context.history = inner.history_dtos();
  return context;
}

std::expected<std::string, std::string> hud_paste_entry(const AppHandle& app,
                                                        state::DesktopState& shared,
                                                        const std::string& id,
                                                        bool force_safe_twin) {
  const std::string_view os = app.platform().display_texts().os;
  const auto guard = lock_state(shared);
  state::InnerState& inner = *guard;
  const std::uint64_t now = history::now_unix_sec(app.clock());

  if (vault_gone_after_purge(inner, now)) {
    return std::unexpected(std::string(commands::kVaultGoneMessage));
  }
  const auto entry = std::ranges::find(inner.history, id, &history::ClipboardHistoryEntry::id);
  if (entry == inner.history.end()) {
    return std::unexpected(std::string(commands::kHistoryItemMissingMessage));
  }
  if (entry->kind == history::HistoryKind::blocked) {
    // A blocked entry is counted as a fail-closed block before any route is resolved.
    ++inner.counters.fail_closed_blocks;
    return std::unexpected(std::string(kHudBlockedEntryMessage));
  }

  const platform::FrontmostApp target = resolve_hud_target(inner, now, os);
  const router::RouteAction fallback = inner.default_route();
  const router::RouteAction route = router::resolve_route(target, inner.rules, fallback);
  const bool trusted = router::is_trusted_local_for_rules(target, inner.rules, fallback);
  if (route == router::RouteAction::fail_closed && leaks_under_fail_closed(inner, *entry, app)) {
    ++inner.counters.fail_closed_blocks;
    return std::unexpected("Blocked paste into " + target.name + " (Fail-Closed policy active).");
  }

  // The real text goes out only when the target is trusted, the caller did not force the Safe
  // Twin, and real text exists; an empty real text falls back to the twin.
  const bool real = !force_safe_twin && trusted && !entry->real_text.view().empty();
  // Written straight from the entry, so no further copy of the text exists to wipe.
  const std::string_view text = real ? entry->real_text.view() : entry->safe_twin.view();
  auto written = platform::write_clipboard_if_unchanged(app.platform(), text, std::nullopt, true);
  // A failed write returns before any state changes, so the capture stays in place.
  if (!written) return std::unexpected(std::move(written.error()));

  std::string message = (real ? "Armed Enriched Real Data for " : "Armed Safe Twin for ") +
                        target.name + " (⌘V / Ctrl+V to paste)";
  // The change count returned by the write is stored twice: as the latest own write and in the
  // ownership record, whose flag is set when the Safe Twin was written.
  inner.own_write_change_count = *written;
  inner.owned_clipboard = state::OwnedClipboard{id, *written, !real};
  inner.last_event_summary = message;
  // A capture is used for one paste only; the next open captures afresh.
  clear_target(inner);
  // Both only post to the loop, so neither waits on anything that takes the state lock.
  (void)app.shell().emit(clipboard::kHistoryUpdatedEvent, message);
  app.shell().hide("hud");
  return message;
}

}  // namespace quivra_desktop_lib::app
