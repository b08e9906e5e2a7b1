#include <algorithm>
#include <optional>
#include <utility>

#include "clipboard/capture_text.hpp"
#include "clipboard/clipboard_alerts.hpp"
#include "clipboard/clipboard_events.hpp"
#include "clipboard/decisions.hpp"
#include "clipboard/own_writes.hpp"
#include "clipboard/password_managers.hpp"
#include "clipboard/watcher_steps.hpp"
#include "platform/clipboard.hpp"
#include "platform/pasteboard_types.hpp"
#include "router/route_resolution.hpp"
#include "state/tier2_outside_lock.hpp"
#include "tiers/tier_environment.hpp"

namespace quivra_desktop_lib::clipboard::detail {

namespace {

using history::HistoryKind;
using platform::ClipboardSnapshot;
using platform::FrontmostApp;
using router::RouteAction;
using Guard = state::DesktopState::Guard;

// How the change step goes on after answering a copy. `read_again`: the backend failed our write or
// clear, so the copy is read and answered again on the next tick while the clipboard shows it.
struct Answered {
  ChangeStepEnd end = ChangeStepEnd::focus_step;
  bool read_again = false;
};

constexpr Answered kReadAgain{ChangeStepEnd::end_tick, true};

// Clears what was copied and records the clear as ours; the tick ends after this.
Answered clear_copied(const AppHandle& app, state::InnerState& s, WatcherLocal& local,
                      const ClipboardSnapshot& snapshot, std::string sentence) {
  const auto cleared = clear_own_if_unchanged(app, s, snapshot.change_count);
  if (cleared) {
    local.last_seen_count = *cleared;
  } else if (failed_in_backend(local, cleared.error(), "clear", snapshot.change_count)) {
    return kReadAgain;
  }
  s.owned_clipboard.reset();
  ++s.counters.fail_closed_blocks;
  announce(app, s, std::move(sentence));
  return {ChangeStepEnd::end_tick};
}

constexpr std::string_view kNoReadableFormSummary =
    "Fail-closed: Mode 2 cleared clipboard with no readable text form";

// A copy offering its text only as HTML, RTF or in another charset: nothing of it can be scrubbed,
// so it does not stay on the clipboard unless the source's route lets everything through.
Answered answer_unreadable_text(const AppHandle& app, state::InnerState& s, WatcherLocal& local,
                                const ClipboardSnapshot& snapshot, const FrontmostApp& source) {
  s.owned_clipboard.reset();
  // A password manager's copy is never touched, whatever form it takes.
  if (is_password_manager(source.identifier) ||
      router::resolve_route(source, s.rules, s.default_route()) == RouteAction::passthrough) {
    return {ChangeStepEnd::focus_step};
  }
  const auto cleared = clear_own_if_unchanged(app, s, snapshot.change_count);
  if (!cleared) {
    if (failed_in_backend(local, cleared.error(), "clear", snapshot.change_count)) {
      return kReadAgain;
    }
    // A newer item took its place: it is read on the next tick.
    return {ChangeStepEnd::end_tick};
  }
  local.last_seen_count = *cleared;
  ++s.counters.fail_closed_blocks;
  const std::string sentence(kNoReadableFormSummary);
  announce(app, s, sentence);
  // Its size was never read, so the alert claims no byte count.
  raise_alert(app, s, kBlockedAlert, sentence, source.name, 0, 0);
  return {ChangeStepEnd::end_tick};
}

std::string kept_item_sentence(const history::ClipboardHistoryDto& dto) {
  if (dto.kind == HistoryKind::auto_rehydrated) {
    return "Auto-rehydrated " + std::to_string(dto.restored_count) +
           " token(s) in RAM (switch to Word/VESKA to paste real data)";
  }
  return "Captured from " + dto.source_app + " (" + std::to_string(dto.span_count) +
         " span(s) pre-scrubbed in RAM)";
}

// Carries out the decision about a copy; false when the backend failed our write or clear.
bool carry_out(const AppHandle& app, state::InnerState& s, WatcherLocal& local,
               const ClipboardSnapshot& snapshot, const FrontmostApp& source,
               ClipboardChangeResult& result) {
  const auto& dto = result.history_dto;
  if (auto* write = std::get_if<WatcherDirective::Write>(&result.directive.action)) {
    const auto written = write_own_if_unchanged(app, s, write->text.view(), snapshot.change_count,
                                                write->mark_transient);
    if (!written) {
      // A newer item won: it is processed on the next tick; the entry stays in the history.
      return !failed_in_backend(local, written.error(), "write", snapshot.change_count);
    }
    local.last_seen_count = *written;
    if (result.entry_id) {
      s.owned_clipboard =
          state::OwnedClipboard{*result.entry_id, *written, result.safe_twin_locked};
    } else {
      s.owned_clipboard.reset();
    }
    announce(app, s, write->summary);
    if (write->text == snapshot.text.view()) return true;
    const std::int64_t delta = byte_delta(write->text.size(), snapshot.text.size());
    if (dto && dto->kind == HistoryKind::auto_rehydrated) {
      raise_alert(app, s, kPiiRestoredAlert, write->summary, source.name, dto->restored_count,
                  delta);
    } else {
      raise_alert(app, s, kPiiRemovedAlert, write->summary, source.name, dto ? dto->span_count : 0,
                  delta, std::string(write->text.view()));
    }
  } else if (auto* clear = std::get_if<WatcherDirective::Clear>(&result.directive.action)) {
    const auto cleared = clear_own_if_unchanged(app, s, snapshot.change_count);
    if (!cleared) return !failed_in_backend(local, cleared.error(), "clear", snapshot.change_count);
    local.last_seen_count = *cleared;
    s.owned_clipboard.reset();
    announce(app, s, clear->summary);
    raise_alert(app, s, kBlockedAlert, clear->summary, source.name, 0,
                byte_delta(0, snapshot.text.size()));
  } else {
    // The copy stays where it is; the focus step now knows it as ours.
    if (result.entry_id) {
      s.owned_clipboard =
          state::OwnedClipboard{*result.entry_id, snapshot.change_count, result.safe_twin_locked};
    }
    if (dto) announce(app, s, kept_item_sentence(*dto));
  }
  return true;
}

// Records and answers a copied text. Tier 2 runs with the lock released. False when the copy is to
// be read again on the next tick: a shred came meanwhile and nothing was done, or the backend
// failed our answer.
bool process_text(const AppHandle& app, state::DesktopState& shared, std::optional<Guard>& guard,
                  WatcherLocal& local, const ClipboardSnapshot& snapshot,
                  const FrontmostApp& source, const WatcherSwitches& switches) {
  const std::string_view text = snapshot.text.view();
  const quivra_core::EngineConfig base = (*guard)->engine_config();
  const tiers::TierConfig tier_settings = (*guard)->tiers;
  const tiers::TierEnvironment env = tiers_for_copy(app, local, snapshot.change_count);
  std::optional<tiers::Tier2Prefetch> prefetch;
  // Texts the decision turns down before any scrub never reach the sidecar.
  if (!is_blank(text) && !is_password_manager(source.identifier)) {
    quivra_core::EngineConfig scrubbing = base;
    // A copy is scrubbed even under a passthrough policy.
    scrubbing.mode = std::max<std::uint8_t>(scrubbing.mode, 1);
    auto collected = state::tier2_outside_lock(
        guard, [&shared] { return lock_state(shared); }, text, scrubbing, tier_settings, env);
    if (!collected) return false;
    prefetch = std::move(*collected);
  }
  tiers::Tier2Prefetch* const found = prefetch ? &*prefetch : nullptr;

  state::InnerState& s = **guard;
  const std::uint64_t clip_number = s.next_clip_id++;
  const CopyContext context{.rules = s.rules,
                            .base = base,
                            .tiers = tier_settings,
                            .vault = s.vault,
                            .history = s.history,
                            .clip_number = clip_number,
                            .auto_scrub = switches.auto_scrub,
                            .auto_rehydrate = switches.auto_rehydrate,
                            .env = env,
                            .prefetch = found};
  ClipboardChangeResult result = process_clipboard_change(text, source, context);
  if (result.declined == ChangeDecline::vault_shredded) {
    // Until the vault is renewed, a copy with nothing to hide stays usable; any other is cleared.
    result = screen_copy_after_shred(text, source, s.rules, base, tier_settings, app.clock_ptr(),
                                     s.history, clip_number, env, found);
  }
  // Counted by the pass that answers it: a copy read again after a failed write counts once.
  if (!carry_out(app, s, local, snapshot, source, result)) return false;
  if (result.outcome) s.record_sanitize(*result.outcome, true);
  if (result.history_dto) {
    s.counters.auto_rehydrated_count += result.history_dto->restored_count;
    s.counters.linkctx_withheld += result.history_dto->withheld_links;
  }
  return true;
}

// Answers a copy just read; `guard` holds the lock.
Answered answer(const AppHandle& app, state::DesktopState& shared, std::optional<Guard>& guard,
                WatcherLocal& local, const ClipboardSnapshot& snapshot, const FrontmostApp& source,
                const WatcherSwitches& switches) {
  state::InnerState& s = **guard;
  if (snapshot.oversized || snapshot.text.size() > platform::kClipboardTextCap) {
    return clear_copied(app, s, local, snapshot,
                        "Fail-closed: Mode 2 cleared oversized (>512 KB) clipboard");
  }
  if (snapshot.unreadable_text_only) {
    return answer_unreadable_text(app, s, local, snapshot, source);
  }
  if (snapshot.text.empty()) {
    // An image only: cleared where screenshots must not go unmasked.
    const RouteAction route = router::resolve_route(source, s.rules, s.default_route());
    if (route == RouteAction::ocr_mask || route == RouteAction::fail_closed) {
      return clear_copied(app, s, local, snapshot,
                          "Fail-closed (" + source.name + ") \u00B7 unredacted screenshot cleared");
    }
    s.owned_clipboard.reset();
    return {ChangeStepEnd::end_tick};
  }
  // False also when it was planned on the vault a shred took away: read again and answered as a
  // copy after a shred.
  if (!process_text(app, shared, guard, local, snapshot, source, switches)) {
    return {ChangeStepEnd::focus_step, true};
  }
  return {ChangeStepEnd::focus_step};
}

// Reads change `count` and answers it.
ChangeStepEnd read_and_answer(const AppHandle& app, state::DesktopState& shared,
                              WatcherLocal& local, const WatcherSwitches& switches,
                              std::int64_t count) {
  platform::DesktopPlatform& platform = app.platform();
  std::chrono::nanoseconds started = app.clock().monotonic_now();
  // A read of a copy already waited for ends by the owner's time limit, so a copy whose owner
  // stalls every read is cleared then, not a whole read later.
  std::optional<std::chrono::nanoseconds> budget;
  if (local.unread && local.unread->count == count && !local.unread->changed_under_read) {
    budget = kOwnerAnswerLimit - (started - local.unread->since);
  }
  auto read = platform::read_clipboard(platform, false, budget);
  if (!read && read.error() == platform::ReadFailure::changed &&
      owner_answer_overdue(app, local, count, started)) {
    // The copy now there gets one read of its own before anything is cleared: the last copy of a
    // burst from an owner that answers is scrubbed, and only an owner that changes the clipboard
    // under this read too is taken for one that never answers.
    count = platform::clipboard_sequence(platform);
    started = app.clock().monotonic_now();
    read = platform::read_clipboard(platform, false);
  }
  if (!read) return on_failed_read(app, shared, local, count, started, read.error());
  local.unread.reset();
  if (!*read) {
    // Concealed, someone else's transient item, or empty.
    lock_state(shared)->owned_clipboard.reset();
    local.last_seen_count = count;
    return ChangeStepEnd::focus_step;
  }
  const ClipboardSnapshot snapshot = std::move(**read);
  const std::int64_t seen_before = local.last_seen_count;
  local.last_seen_count = snapshot.change_count;
  const FrontmostApp source = platform::copy_source_app(platform);

  std::optional<Guard> guard(lock_state(shared));
  const Answered answered = answer(app, shared, guard, local, snapshot, source, switches);
  if (answered.read_again) local.last_seen_count = seen_before;
  return answered.end;
}

// Tells the pace how the read of `change` went: the count our write or clear gave it, if one
// answered it.
void note_read(const AppHandle& app, state::DesktopState& shared, WatcherLocal& local,
               const PendingChange& change, std::int64_t seen_before) {
  const std::int64_t seen = local.last_seen_count;
  std::optional<std::int64_t> answer;
  if (seen != seen_before && lock_state(shared)->own_write_change_count == seen) answer = seen;
  pace_after_read(local.pace, change, answer, app.clock().monotonic_now());
}

}  // namespace

ChangeStepEnd run_change_step(const AppHandle& app, state::DesktopState& shared,
                              WatcherLocal& local, const WatcherSwitches& switches, bool tick) {
  platform::DesktopPlatform& platform = app.platform();
  const std::int64_t count = platform::clipboard_sequence(platform);
  const bool own =
      count != local.last_seen_count && lock_state(shared)->own_write_change_count == count;
  if (count == local.last_seen_count || own) {
    local.last_seen_count = count;
    if (tick) {
      pace_quiet_tick(local.pace, {count, platform.clipboard_owner()}, app.clock().monotonic_now());
    }
    return ChangeStepEnd::focus_step;
  }
  const PendingChange change{count, platform.clipboard_owner()};
  if (!pace_change(local.pace, change, app.clock().monotonic_now(), tick)) {
    return ChangeStepEnd::focus_step;
  }
  const std::int64_t seen_before = local.last_seen_count;
  const ChangeStepEnd end = read_and_answer(app, shared, local, switches, count);
  note_read(app, shared, local, change, seen_before);
  return end;
}

}  // namespace quivra_desktop_lib::clipboard::detail
