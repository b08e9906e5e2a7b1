/*
 * Decides what happens to a newly copied text and records it in history without touching the
 * clipboard. process_clipboard_change screens out blank, password-manager and shredded-vault
 * copies, scrubs in a mode derived from the route, and then records a blocked, rehydrated or
 * ordinary entry with a matching watcher directive. screen_copy_after_shred scrubs against a
 * throwaway vault and clears any copy with findings. Every entry is built by new_entry and pushed
 * through record, which takes the DTO before the push and the id after it.
 */
#include <utility>

#include "clipboard/capture_text.hpp"
#include "clipboard/decisions.hpp"
#include "clipboard/password_managers.hpp"
#include "clipboard/vault_tokens.hpp"
#include "history/history_list.hpp"
#include "history/wall_clock.hpp"
#include "router/route_resolution.hpp"
#include "tiers/tier_orchestration.hpp"

namespace quivra_desktop_lib::clipboard {

namespace {

using quivra_core::SanitizeOutcome;
using quivra_core::SecretString;
using router::RouteAction;

// Fallback reason for a blocked outcome that carries no block_reason of its own.
constexpr std::string_view kCopyBlockReason = "Blocked by Layer-7 Fail-Closed policy.";

// The route where no rule matches, from the engine mode the policy gave the base settings.
RouteAction default_route_of_mode(std::uint8_t mode) noexcept {
  // Mode 0 maps to passthrough and mode 2 to fail_closed; any other value, 1 included,
  // pseudonymises.
  switch (mode) {
    case 0:
      return RouteAction::passthrough;
    case 2:
      return RouteAction::fail_closed;
    default:
      return RouteAction::pseudonymise;
  }
}

// The engine mode a copy is scrubbed in. Even a passthrough policy scrubs here: the copy may be
// pasted anywhere later.
std::uint8_t copy_scrub_mode(const platform::FrontmostApp& app,
                             std::span<const router::DestinationRule> rules,
                             const quivra_core::EngineConfig& base) {
  const RouteAction route = router::resolve_route(app, rules, default_route_of_mode(base.mode));
  // Example: base mode 0 with no matching rule resolves to passthrough, yet the copy is still
  // scrubbed in mode 1. A fail_closed route or base mode 2 gives mode 2.
  return (route == RouteAction::fail_closed || base.mode == 2) ? 2 : 1;
}

history::ClipboardHistoryEntry new_entry(std::uint64_t clip_number,
                                         const platform::FrontmostApp& app, std::uint64_t now_sec,
                                         history::HistoryKind kind) {
  history::ClipboardHistoryEntry entry;
  // clip_number 7 gives "clip-7", so ids are only as unique as the caller's counter.
  entry.id = "clip-" + std::to_string(clip_number);
  entry.source_app = app.name;
  entry.source_identifier = app.identifier;
  entry.timestamp_sec = now_sec;
  entry.kind = kind;
  return entry;
}

// Records `entry` and fills the result's entry id and DTO (the DTO taken before the push, which may
// fold the entry into the head). The id is the head's: a copy folded into it, such as a copy read
// again after our write failed, is owned as the entry that holds it.
void record(ClipboardChangeResult& result, history::ClipboardHistory& history,
            history::ClipboardHistoryEntry entry) {
  result.history_dto = history::to_dto(entry);
  history::push_history(history, std::move(entry));
  result.entry_id = history.front().id;
}

WatcherDirective write(SecretString text, std::string summary) {
  return WatcherDirective{WatcherDirective::Write{std::move(text), std::move(summary), true}};
}

WatcherDirective clear_blocked(const platform::FrontmostApp& app, std::string_view reason) {
  // Status text such as "BLOCKED (Notes) · reason"; the separator is U+00B7.
  return WatcherDirective{
      WatcherDirective::Clear{"BLOCKED (" + app.name + ") \u00B7 " + std::string(reason)}};
}

void record_blocked(ClipboardChangeResult& result, const platform::FrontmostApp& app,
                    const SanitizeOutcome& outcome, history::ClipboardHistory& history,
                    std::uint64_t clip_number, std::uint64_t now_sec) {
  const std::string reason = outcome.block_reason.value_or(std::string(kCopyBlockReason));
  history::ClipboardHistoryEntry entry =
      new_entry(clip_number, app, now_sec, history::HistoryKind::blocked);
  entry.detected_kinds = {"FAIL_CLOSED"};
  // The blocked entry's Safe Twin is only a marker holding the reason, and no real_text is stored,
  // so the blocked copy itself is not kept.
  entry.safe_twin = SecretString("[BLOCKED: " + reason + "]");
  record(result, history, std::move(entry));
  result.directive = clear_blocked(app, reason);
  result.safe_twin_locked = true;
}

// Records a reply whose placeholders came back; false when rehydration restored nothing (then
// the text is recorded as an ordinary capture).
bool record_rehydrated(ClipboardChangeResult& result, const platform::FrontmostApp& app,
                       const SanitizeOutcome& outcome, bool trusted, bool auto_scrub,
                       quivra_core::vault::SessionVault& vault, history::ClipboardHistory& history,
                       std::uint64_t clip_number, std::uint64_t now_sec) {
  // Rehydrates the scrubbed text, not the raw copy, and the real text recorded below is this
  // result.
  quivra_core::vault::RehydrateOutcome rehydrated =
      vault.rehydrate_with_linkctx(outcome.sanitized_text.view());
  // The limit flag comes first: a refused output may still report the counts it planned.
  if (rehydrated.output_limit_exceeded || rehydrated.refused_shredded || rehydrated.restored == 0) {
    // Returning false makes the caller fall back to record_capture, so a failed rehydration still
    // leaves an ordinary entry.
    return false;
  }
  const std::uint64_t restored = rehydrated.restored;
  const std::uint64_t withheld = rehydrated.withheld_in_links;
  const std::size_t spans = outcome.spans.size();

  history::ClipboardHistoryEntry entry =
      new_entry(clip_number, app, now_sec, history::HistoryKind::auto_rehydrated);
  // AUTO_REHYDRATED leads detected_kinds, followed by the distinct kinds of any new spans.
  entry.detected_kinds.emplace_back("AUTO_REHYDRATED");
  for (std::string& kind : distinct_kinds(outcome.spans)) {
    entry.detected_kinds.push_back(std::move(kind));
  }
  entry.safe_twin = outcome.sanitized_text.clone();
  entry.span_count = spans;
  entry.restored_count = restored;
  entry.withheld_links = withheld;
  // A trusted app needs the rehydrated text twice, for the entry and for the Write below, so it is
  // cloned. Otherwise the entry takes it by move.
  if (trusted) {
    entry.real_text = rehydrated.text.clone();
  } else {
    entry.real_text = std::move(rehydrated.text);
  }
  record(result, history, std::move(entry));

  // Trusted apps get the real values written at once. Untrusted apps get the scrubbed text only
  // with auto_scrub and new spans; otherwise no directive is set and the reply stays as copied.
  if (trusted) {
    result.directive = write(std::move(rehydrated.text),
                             "Auto-rehydrated " + std::to_string(restored) + " token(s) in " +
                                 app.name + " (" + std::to_string(withheld) + " LinkCtx withheld)");
  } else if (auto_scrub && spans > 0) {
    result.directive = write(outcome.sanitized_text.clone(),
                             "Auto-rehydrated " + std::to_string(restored) +
                                 " token(s) in RAM (ready on switch to Word/VESKA; " +
                                 std::to_string(spans) + " new PII span(s) scrubbed)");
  }
  // True even when no directive was set, because the entry was recorded.
  return true;
}

void record_capture(ClipboardChangeResult& result, std::string_view text,
                    const platform::FrontmostApp& app, const SanitizeOutcome& outcome, bool trusted,
                    bool auto_scrub, history::ClipboardHistory& history, std::uint64_t clip_number,
                    std::uint64_t now_sec) {
  const std::size_t spans = outcome.spans.size();
  history::ClipboardHistoryEntry entry =
      new_entry(clip_number, app, now_sec,
                spans > 0 ? history::HistoryKind::scrubbed : history::HistoryKind::clean);
  entry.detected_kinds = distinct_kinds(outcome.spans);
  entry.safe_twin = outcome.sanitized_text.clone();
  // The raw copy is kept as real_text, so a later focus switch to a trusted app can restore it.
  entry.real_text = SecretString(text);
  entry.span_count = spans;
  record(result, history, std::move(entry));

  // Only an untrusted front app, with auto_scrub on and findings present, gets the Safe Twin
  // written over its copy.
  if (!trusted && auto_scrub && spans > 0) {
    result.directive = write(outcome.sanitized_text.clone(),
                             "Auto-shielded " + std::to_string(spans) + " PII span(s) in " +
                                 format_milliseconds(outcome.elapsed_us) +
                                 " ms (Safe Twin armed; real copy kept in RAM History)");
  }
}

}  // namespace

ClipboardChangeResult process_clipboard_change(std::string_view text,
                                               const platform::FrontmostApp& app,
                                               const CopyContext& context) {
  ClipboardChangeResult result;
  // Each decline returns before any scrub or history write, so the other fields keep their
  // defaults.
  if (is_blank(text)) {
    result.declined = ChangeDecline::blank;
    return result;
  }
  if (is_password_manager(app.identifier)) {
    result.declined = ChangeDecline::password_manager;
    return result;
  }
  quivra_core::vault::SessionVault& vault = context.vault;
  // check_ttl_and_shred also shreds an expired vault, so this check can end the vault's lifetime.
  if (vault.check_ttl_and_shred()) {
    result.declined = ChangeDecline::vault_shredded;
    return result;
  }

  const quivra_core::EngineConfig& base = context.base;
  // Computed once here and reused for the trust check below.
  const RouteAction default_route = default_route_of_mode(base.mode);
  quivra_core::EngineConfig config = base;
  // Only the mode is replaced; every other engine setting stays as in base.
  config.mode = copy_scrub_mode(app, context.rules, base);

  // Judged on the raw copy before the scrub, and only when auto_rehydrate is on.
  const bool tokens = context.auto_rehydrate && contains_active_vault_token(text, vault);
  SanitizeOutcome outcome =
      tiers::scrub_without_tier3(text, config, context.tiers, context.prefetch, vault, context.env);
  // Stamped with the vault's clock, the same one rehydration runs on.
  const std::uint64_t now_sec = history::now_unix_sec(vault.clock());

  if (outcome.blocked) {
    record_blocked(result, app, outcome, context.history, context.clip_number, now_sec);
  } else {
    const bool trusted = router::is_trusted_local_for_rules(app, context.rules, default_route);
    // Short-circuit: without live tokens record_rehydrated is never called. When it is called and
    // returns false, the text is recorded as an ordinary capture.
    if (!tokens || !record_rehydrated(result, app, outcome, trusted, context.auto_scrub, vault,
                                      context.history, context.clip_number, now_sec)) {
      record_capture(result, text, app, outcome, trusted, context.auto_scrub, context.history,
                     context.clip_number, now_sec);
    }
  }
  // Moved only after the record helpers have read its spans and scrubbed text.
  result.outcome = std::move(outcome);
  return result;
}

ClipboardChangeResult screen_copy_after_shred(
    std::string_view text, const platform::FrontmostApp& app,
    std::span<const router::DestinationRule> rules, const quivra_core::EngineConfig& base,
    const tiers::TierConfig& tiers, const std::shared_ptr<const quivra_core::Clock>& clock,
    history::ClipboardHistory& history, std::uint64_t clip_number,
    const tiers::TierEnvironment& env, tiers::Tier2Prefetch* prefetch) {
  quivra_core::EngineConfig config = base;
  config.mode = copy_scrub_mode(app, rules, base);
  SanitizeOutcome outcome;
  {
    // Only asked whether the copy holds anything; what it records goes with it.
    quivra_core::vault::SessionVault throwaway(clock);
    outcome = tiers::scrub_without_tier3(text, config, tiers, prefetch, throwaway, env);
    // Shredded at once, before the scope ends, so no mapping made by this scrub outlives the
    // check.
    throwaway.crypto_shred();
  }

  ClipboardChangeResult result;
  if (outcome.blocked || !outcome.spans.empty()) {
    // Nothing can stand in for the findings, so the copy must not stay.
    const std::string reason(quivra_core::vault::kShreddedMessage);
    result.directive = clear_blocked(app, reason);
    result.safe_twin_locked = true;
    // A fresh outcome replaces the scrub's and carries only the block, its reason and the timing,
    // so the copy's spans and scrubbed text are not returned.
    SanitizeOutcome refused;
    refused.blocked = true;
    refused.block_reason = reason;
    refused.elapsed_us = outcome.elapsed_us;
    result.outcome = std::move(refused);
    return result;
  }
  // Without spans no directive comes back, wherever the copy was made.
  record_capture(result, text, app, outcome, false, false, history, clip_number,
                 history::now_unix_sec(*clock));
  result.outcome = std::move(outcome);
  return result;
}

}  // namespace quivra_desktop_lib::clipboard
