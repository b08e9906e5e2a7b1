/*
 * Decides what to write when the application in front changes. on_focus_switch finds the history
 * entry behind our owned clipboard item and returns its real text, its Safe Twin, a clear or
 * nothing, depending on the route and on trust. rehydrate_on_trusted_focus_arrival turns live
 * placeholders on the clipboard into real values when a trusted local app arrives, and records
 * that as a new history entry. Both derive the default route from the policy mode.
 */
#include <algorithm>
#include <utility>

#include "clipboard/capture_text.hpp"
#include "clipboard/decisions.hpp"
#include "clipboard/password_managers.hpp"
#include "clipboard/vault_tokens.hpp"
#include "history/history_list.hpp"
#include "history/wall_clock.hpp"
#include "router/route_resolution.hpp"

namespace quivra_desktop_lib::clipboard {

namespace {

using quivra_core::SecretString;
using router::RouteAction;

WatcherDirective none() {
  return WatcherDirective{WatcherDirective::None{}};
}

WatcherDirective write_real_text(const history::ClipboardHistoryEntry& entry, std::string summary) {
  // Clones, so the history entry keeps its own real text.
  return WatcherDirective{
      WatcherDirective::Write{entry.real_text.clone(), std::move(summary), true}};
}

std::string real_text_restored(const platform::FrontmostApp& app,
                               const history::ClipboardHistoryEntry& entry) {
  return "Local Workspace Ready (" + app.name + ") \u00B7 Real unredacted text restored (" +
         std::to_string(entry.span_count) + " PII item(s))";
}

}  // namespace

WatcherDirective on_focus_switch(const platform::FrontmostApp& app,
                                 const FocusSwitchContext& context) {
  const history::ClipboardHistory& history = context.history;
  const std::optional<state::OwnedClipboard>& owned = context.owned;
  // Checked first, so nothing is written while ourselves or a password manager is in front.
  if (router::is_quivra_self(app) || is_password_manager(app.identifier)) return none();
  // The clipboard must still hold our own item.
  if (!owned || owned->change_count != context.change_count) return none();
  // A linear scan for the owned entry's id; if the entry is missing, no directive is returned.
  const auto entry = std::find_if(
      history.begin(), history.end(),
      [&](const history::ClipboardHistoryEntry& e) { return e.id == owned->entry_id; });
  // An empty real text, or a Safe Twin equal to the real text, leaves nothing to swap.
  if (entry == history.end() || entry->real_text.empty() || entry->safe_twin == entry->real_text) {
    return none();
  }

  const RouteAction default_route = state::default_route(context.policy_mode);
  const RouteAction route = router::resolve_route(app, context.rules, default_route);
  // Checked before trust, so a fail_closed route wins over a trusted app; the clipboard is cleared
  // only with auto_scrub.
  if (route == RouteAction::fail_closed) {
    if (!context.auto_scrub) return none();
    return WatcherDirective{WatcherDirective::Clear{"Outbound Fail-Closed (" + app.name +
                                                    ") \u00B7 cleared sensitive clipboard"}};
  }

  if (router::is_trusted_local_for_rules(app, context.rules, default_route)) {
    if (owned->safe_twin_locked) return none();
    // With auto_rehydrate on, only scrubbed captures and rehydrated replies get their real text
    // back; any other kind gets nothing.
    if (context.auto_rehydrate) {
      if (entry->kind == history::HistoryKind::scrubbed) {
        return write_real_text(*entry, real_text_restored(app, *entry));
      }
      if (entry->kind == history::HistoryKind::auto_rehydrated) {
        return write_real_text(
            *entry, "Local Workspace Ready (" + app.name + ") \u00B7 Enriched real data armed (" +
                        std::to_string(entry->restored_count) + " token(s) restored)");
      }
      return none();
    }
    // Without auto_rehydrate, only scrubbed captures are restored, and only with auto_scrub on.
    if (entry->kind == history::HistoryKind::scrubbed && context.auto_scrub) {
      return write_real_text(*entry, real_text_restored(app, *entry));
    }
    return none();
  }

  // Any other destination gets the Safe Twin, whatever the lock.
  if (!context.auto_scrub) return none();
  // Reports the larger count: for example, 3 restored tokens and 1 new span give 3.
  const std::uint64_t protected_items = std::max(entry->span_count, entry->restored_count);
  return WatcherDirective{
      WatcherDirective::Write{entry->safe_twin.clone(),
                              "Outbound Guard (" + app.name + ") \u00B7 Safe Twin armed (" +
                                  std::to_string(protected_items) + " PII item(s) protected)",
                              true}};
}

std::optional<ArrivalRehydration> rehydrate_on_trusted_focus_arrival(
    std::string_view text, const platform::FrontmostApp& app, const FocusArrivalContext& context) {
  quivra_core::vault::SessionVault& vault = context.vault;
  // The conditions short-circuit in order; check_ttl_and_shred may shred an expired vault on the
  // way, and the token scan runs last.
  if (!context.enabled || is_blank(text) || router::is_quivra_self(app) ||
      is_password_manager(app.identifier) || vault.check_ttl_and_shred() ||
      !router::is_trusted_local_for_rules(app, context.rules,
                                          state::default_route(context.policy_mode)) ||
      !contains_active_vault_token(text, vault)) {
    return std::nullopt;
  }

  quivra_core::vault::RehydrateOutcome rehydrated = vault.rehydrate_with_linkctx(text);
  // The limit flag comes first: a refused output may still report the counts it planned.
  if (rehydrated.output_limit_exceeded || rehydrated.refused_shredded || rehydrated.restored == 0 ||
      rehydrated.text == text) {
    return std::nullopt;
  }

  ArrivalRehydration arrival;
  arrival.entry_id = "clip-" + std::to_string(context.clip_number);
  arrival.restored = rehydrated.restored;
  arrival.withheld = rehydrated.withheld_in_links;
  arrival.summary = "Auto-rehydrated " + std::to_string(arrival.restored) + " token(s) for " +
                    app.name + " (" + std::to_string(arrival.withheld) + " LinkCtx withheld)";

  history::ClipboardHistoryEntry entry;
  entry.id = arrival.entry_id;
  // Shows the reply's destination, as in "AI Reply → Notes".
  entry.source_app = "AI Reply \u2192 " + app.name;
  entry.source_identifier = app.identifier;
  entry.detected_kinds = {"AUTO_REHYDRATED"};
  // The clipboard text with its placeholders serves as the Safe Twin, and the rehydrated text as
  // the real one.
  entry.safe_twin = SecretString(text);
  entry.real_text = rehydrated.text.clone();
  entry.timestamp_sec = history::now_unix_sec(vault.clock());
  entry.restored_count = arrival.restored;
  entry.withheld_links = arrival.withheld;
  entry.kind = history::HistoryKind::auto_rehydrated;
  // Pushed without taking a DTO, and arrival keeps the new id even if the push folds the entry
  // into the head.
  history::push_history(context.history, std::move(entry));

  // Moved only after the entry has taken its clone.
  arrival.text = std::move(rehydrated.text);
  return arrival;
}

}  // namespace quivra_desktop_lib::clipboard
