/*
 * Scrubs sensitive details from the clipboard text and writes the scrubbed text back, or clears
 * the clipboard when policy fails closed. perform_clipboard_sanitize handles the bypass and read
 * cases, takes the state lock and picks a route from the front application's rules. It then scrubs
 * either wholly under the lock or through scrub_split, which releases the lock for the external
 * tiers. answer_scrub turns the outcome into a clear, a passthrough or a write with history and
 * alert, and clear_unscrubbed handles the size and screenshot refusals.
 */
#include <optional>
#include <utility>

#include "clipboard/action_response.hpp"
#include "clipboard/capture_text.hpp"
#include "clipboard/clipboard_alerts.hpp"
#include "clipboard/clipboard_events.hpp"
#include "clipboard/mode1_clipboard.hpp"
#include "clipboard/own_writes.hpp"
#include "clipboard/password_managers.hpp"
#include "history/history_list.hpp"
#include "history/wall_clock.hpp"
#include "platform/clipboard.hpp"
#include "platform/pasteboard_types.hpp"
#include "router/route_resolution.hpp"
#include "scan_progress.hpp"
#include "state/status_builder.hpp"
#include "tiers/tier_environment.hpp"
#include "tiers/tier_orchestration.hpp"

namespace quivra_desktop_lib::clipboard {

namespace {

using platform::ClipboardSnapshot;
using platform::FrontmostApp;
using quivra_core::SanitizeOutcome;
using quivra_core::SecretString;
using router::RouteAction;
using Scrubbed = std::pair<SanitizeOutcome, tiers::TierExecutionTrace>;
using Guard = state::DesktopState::Guard;

constexpr std::string_view kSizeCapSummary =
    "Fail-closed: clipboard exceeded 512 KB cap and was cleared.";
constexpr std::string_view kDefaultBlockReason = "Blocked by Layer-7 Fail-Closed policy.";

// Clears what was read for a fail-closed reason that needs no scrub.
state::ClipboardActionResponse clear_unscrubbed(const AppHandle& app, state::InnerState& s,
                                                const ClipboardSnapshot& snapshot,
                                                const FrontmostApp& front, RouteAction route,
                                                std::string summary) {
  (void)clear_own_if_unchanged(app, s, snapshot.change_count);
  // The owned item is forgotten even when the clear, whose result is not looked at, did not
  // happen.
  s.owned_clipboard.reset();
  ++s.counters.fail_closed_blocks;
  s.last_event_summary = summary;
  auto response = action_response(false, std::move(summary), true, 0, 0, front, route);
  emit_clipboard_event(app, response);
  return response;
}

// Tier 2 and Tier 3 need no state, so they run with the lock released; the engine then runs on
// the vault the state holds once the lock is back. `guard` is locked again on return.
Scrubbed scrub_split(const AppHandle& app, state::DesktopState& shared, std::optional<Guard>& guard,
                     std::string_view text, const quivra_core::EngineConfig& config,
                     const tiers::TierConfig& tier_settings, const tiers::TierEnvironment& env) {
  // The external tier pass, which reports progress as it goes, runs without the lock; the start
  // time is taken first, so the elapsed time covers the tiers too.
  guard.reset();
  const auto started = app.clock().monotonic_now();
  tiers::PrecomputedExternalSpans collected = tiers::collect_external_tier_spans_with_progress(
      text, config, tier_settings, true, make_scan_progress_emitter(app), app.clock(), env);
  guard.emplace(lock_state(shared));
  // Only the final step, which needs the vault, runs locked again, with the spans collected while
  // unlocked passed in.
  return tiers::finalize_sanitize_with_precomputed(text, config, tier_settings,
                                                   std::move(collected), (*guard)->vault, started);
}

// With ms "3": 0 spans gives "Hidden characters cleaned in 3 ms", 1 gives "1 sensitive detail
// scrubbed in 3 ms", and 4 gives "4 sensitive details …".
std::string scrubbed_message(std::size_t spans, const std::string& ms) {
  if (spans == 0) return "Hidden characters cleaned in " + ms + " ms";
  return std::to_string(spans) + " sensitive " + (spans == 1 ? "detail" : "details") +
         " scrubbed in " + ms + " ms";
}

// Keeps both the scrubbed and the real text as clones, and marks the clipboard item as owned under
// the new entry's id and the change count the write returned.
void record_scrub(state::InnerState& s, const AppHandle& app, const ClipboardSnapshot& snapshot,
                  const FrontmostApp& front, const SanitizeOutcome& outcome,
                  std::int64_t written_count) {
  history::ClipboardHistoryEntry entry;
  entry.id = s.take_clip_id();
  entry.source_app = front.name;
  entry.source_identifier = front.identifier;
  entry.detected_kinds = distinct_kinds(outcome.spans);
  entry.safe_twin = outcome.sanitized_text.clone();
  entry.real_text = snapshot.text.clone();
  entry.timestamp_sec = history::now_unix_sec(app.clock());
  entry.span_count = outcome.spans.size();
  entry.kind = history::HistoryKind::scrubbed;
  s.owned_clipboard = state::OwnedClipboard{entry.id, written_count, false};
  history::push_history(s.history, std::move(entry));
}

// Clears, leaves or writes back the scrubbed text, as the outcome and the route say.
std::expected<state::ClipboardActionResponse, std::string> answer_scrub(
    const AppHandle& app, state::InnerState& s, const ClipboardSnapshot& snapshot,
    const FrontmostApp& front, RouteAction route, const SanitizeOutcome& outcome) {
  const std::string_view text = snapshot.text.view();
  // Checked before the route, so a blocked outcome clears the clipboard even under passthrough.
  if (outcome.blocked) {
    (void)clear_own_if_unchanged(app, s, snapshot.change_count);
    s.owned_clipboard.reset();
    std::string reason = outcome.block_reason.value_or(std::string(kDefaultBlockReason));
    s.last_event_summary = "BLOCKED (" + front.name + ") \u00B7 " + reason;
    raise_alert(app, s, kBlockedAlert, std::move(reason), front.name, 0,
                byte_delta(0, text.size()));
    return action_response(false, s.last_event_summary, true, 0, outcome.elapsed_us, front, route);
  }
  // Passthrough leaves the clipboard as it was, whatever the scrub found.
  if (route == RouteAction::passthrough) {
    s.last_event_summary = "Passthrough (" + front.name + ") \u00B7 0 friction";
    return action_response(true, s.last_event_summary, false, 0, outcome.elapsed_us, front,
                           RouteAction::passthrough);
  }

  const std::string_view scrubbed = outcome.sanitized_text.view();
  // Written even when nothing changed; a failed write returns its error with no history entry and
  // no alert.
  const auto written = write_own_if_unchanged(app, s, scrubbed, snapshot.change_count, true);
  if (!written) return std::unexpected(written.error().message);
  const bool changed = scrubbed != text;
  const std::size_t spans = outcome.spans.size();
  // Cleaning hidden characters alone changes the text with 0 spans and so adds no history entry.
  if (changed && spans > 0) record_scrub(s, app, snapshot, front, outcome, *written);
  const std::string ms = format_milliseconds(outcome.elapsed_us);
  s.last_event_summary = "Scrubbed " + std::to_string(spans) + " span(s) for " + front.name +
                         " in " + ms + " ms \u00B7 " +
                         std::to_string(outcome.kept_statutes.size()) + " statute(s) kept";
  if (changed) {
    raise_alert(app, s, kPiiRemovedAlert, scrubbed_message(spans, ms), front.name, spans,
                byte_delta(scrubbed.size(), text.size()), std::string(scrubbed));
  }
  auto response =
      action_response(true, s.last_event_summary, false, spans, outcome.elapsed_us, front, route);
  response.sanitized_preview = outcome.sanitized_text.clone();
  return response;
}

}  // namespace

std::expected<state::ClipboardActionResponse, std::string> perform_clipboard_sanitize(
    const AppHandle& app) {
  platform::DesktopPlatform& platform = app.platform();
  const FrontmostApp front = platform::frontmost_app(platform);
  if (platform.secure_input_active() || is_password_manager(front.identifier)) {
    return action_response(false, std::string(kBypassedSummary), false, 0, 0, front,
                           RouteAction::passthrough);
  }
  auto read = platform::read_clipboard(platform, true);
  const auto nothing = [&](std::string_view summary = kNothingToScrubSummary) {
    return action_response(false, std::string(summary), false, 0, 0, front,
                           RouteAction::passthrough);
  };
  // Only a change during the read is an error here; any other read failure is answered as nothing
  // to scrub.
  if (!read && read.error() == platform::ReadFailure::changed) {
    return std::unexpected(std::string(platform::kChangedMidReadMessage));
  }
  // A slow owner's text may still be real: nothing is claimed about it.
  if (!read) return nothing(kOwnerSilentScrubSummary);
  // Text only as HTML or the like is left alone here, as an empty clipboard would be.
  if (!*read || (*read)->unreadable_text_only) return nothing();
  const ClipboardSnapshot snapshot = std::move(**read);
  const std::string_view text = snapshot.text.view();

  const auto shared = app.state<state::DesktopState>();
  if (!shared) return std::unexpected(std::string(kStateNotRegisteredMessage));
  // Held in an optional so that scrub_split can release and re-take it.
  std::optional<Guard> guard(lock_state(*shared));

  // Checked under the lock because clearing updates state: an oversized clipboard is cleared
  // rather than scrubbed in part.
  if (snapshot.oversized || text.size() > platform::kClipboardTextCap) {
    return clear_unscrubbed(app, **guard, snapshot, front, RouteAction::fail_closed,
                            std::string(kSizeCapSummary));
  }
  // With the shield off every copy gets passthrough; otherwise the front application's rules
  // decide, with the default route as the fallback.
  const RouteAction route =
      (*guard)->shield_armed
          ? router::resolve_route(front, (*guard)->rules, (*guard)->default_route())
          : RouteAction::passthrough;
  if (text.empty()) {
    // An image only: cleared where screenshots must not go unmasked, otherwise left as it is
    // (writing the empty text back would destroy the image).
    if (route != RouteAction::ocr_mask && route != RouteAction::fail_closed) return nothing();
    // With hint H this gives "Fail-closed (App) · unredacted screenshot cleared (H)"; without a
    // hint the parenthesis is left off.
    std::string summary = "Fail-closed (" + front.name + ") \u00B7 unredacted screenshot cleared";
    if (const auto& hint = platform.display_texts().screenshot_hint) {
      summary += " (" + *hint + ")";
    }
    return clear_unscrubbed(app, **guard, snapshot, front, route, std::move(summary));
  }

  // Copied out now so that scrub_split can still use them after releasing the lock.
  const quivra_core::EngineConfig config = (*guard)->engine_config(state::policy_for_route(route));
  const tiers::TierConfig tier_settings = (*guard)->tiers;
  const tiers::TierEnvironment env = tiers::tier_environment(app);
  // The TTL check may shred the vault, and a shredded vault keeps the scrub on the locked path.
  const bool shredded = (*guard)->vault.check_ttl_and_shred();
  const bool any_tier = tier_settings.tier1_prime_enabled || tier_settings.tier2_gliner_enabled ||
                        tier_settings.tier3_llm_enabled;
  // Mode 0, a shredded vault, or all three tiers off each take the locked sanitize; only a nonzero
  // mode with a live vault and some tier enabled splits.
  auto [outcome, trace] = (config.mode != 0 && !shredded && any_tier)
                              ? scrub_split(app, *shared, guard, text, config, tier_settings, env)
                              : tiers::sanitize_with_tiers_traced(text, config, tier_settings, true,
                                                                  (*guard)->vault, env);
  // Bound only now, after scrub_split may have released and re-taken the lock.
  state::InnerState& s = **guard;

  (void)app.shell().emit(kScanProgressEvent, to_json(ScanProgressPayload{"done", "Done"}));
  s.last_tier_trace = std::move(trace);
  s.record_sanitize(outcome, true);

  auto response = answer_scrub(app, s, snapshot, front, route, outcome);
  // Only a successful answer is announced; an error from the write goes back without an event.
  if (response) emit_clipboard_event(app, *response);
  return response;
}

}  // namespace quivra_desktop_lib::clipboard
