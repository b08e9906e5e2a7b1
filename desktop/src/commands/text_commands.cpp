/*
 * Bodies of the text and clipboard commands. Each one guards its text argument with WipeOnReturn,
 * checks the size cap and the registered state, then works under the state lock. sanitize_text
 * splits its work into copy_scan_settings, scrub and record_scan, so the loopback tier calls can
 * run unlocked between lock sections. The clipboard commands pass work to the clipboard pipelines
 * and only convert the result to JSON. install_text_bodies puts these functions into the command
 * table.
 */
#include "commands/text_commands.hpp"

#include <memory>
#include <string>
#include <utility>

#include "clipboard/mode1_clipboard.hpp"
#include "platform/clipboard.hpp"
#include "quivra_core/vault.hpp"
#include "scan_progress.hpp"
#include "state/desktop_state.hpp"
#include "state/policy_mode.hpp"
#include "state/rehydrate_response.hpp"
#include "state/sanitize_response.hpp"
#include "state/status_builder.hpp"
#include "tiers/tier_environment.hpp"
#include "tiers/tier_orchestration.hpp"

namespace quivra_desktop_lib::commands {

namespace {

using state::DesktopState;

std::string_view view_of(const support::ArgString& text) noexcept {
  return {text.data(), text.size()};
}

// Wipes the given texts when the body returns, whichever way it leaves.
class WipeOnReturn {
 public:
  // other is a pointer so that a command with only one text can pass nullptr.
  explicit WipeOnReturn(support::ArgString& text,
                        std::optional<support::ArgString>* other = nullptr) noexcept
      : text_(text), other_(other) {}
  WipeOnReturn(const WipeOnReturn&) = delete;
  WipeOnReturn& operator=(const WipeOnReturn&) = delete;
  ~WipeOnReturn() {
    support::wipe(text_);
    // Checked for a value because the override is optional.
    if (other_ != nullptr && other_->has_value()) support::wipe(**other_);
  }

 private:
  support::ArgString& text_;
  std::optional<support::ArgString>* other_;
};

CommandResult refuse(std::string_view message) {
  return std::unexpected(std::string(message));
}

// What a scan copies out of the state in its first lock section.
struct ScanSettings {
  quivra_core::EngineConfig engine;
  tiers::TierConfig tiers;
  bool vault_shredded = false;

  // The cases in which Tiers 2 and 3 have nothing to do outside the lock.
  [[nodiscard]] bool runs_in_one_section() const noexcept {
    // If any one of these holds, scrub runs the whole pipeline inside a single lock section.
    return engine.mode == 0 || vault_shredded ||
           (!tiers.tier1_prime_enabled && !tiers.tier2_gliner_enabled && !tiers.tier3_llm_enabled);
  }
};

ScanSettings copy_scan_settings(DesktopState& shared, std::optional<state::PolicyMode> policy) {
  const auto guard = lock_state(shared);
  ScanSettings settings;
  // check_ttl_and_shred may shred an expired vault here, so the flag reflects the state at copy
  // time; a shred after this is caught in the locked half of scrub.
  settings.vault_shredded = guard->vault.check_ttl_and_shred();
  settings.engine = guard->engine_config(policy);
  settings.tiers = guard->tiers;
  return settings;
}

using Scrubbed = std::pair<quivra_core::SanitizeOutcome, tiers::TierExecutionTrace>;

Scrubbed scrub(const AppHandle& app, DesktopState& shared, std::string_view input,
               const ScanSettings& settings, std::chrono::nanoseconds started) {
  const tiers::TierEnvironment env = tiers::tier_environment(app);
  if (settings.runs_in_one_section()) {
    tiers::TierConfig tier_settings = settings.tiers;
    // A shredded vault refuses whatever Tiers 2 and 3 find: send the text to no local server and
    // hold the lock across no loopback call for a result that is thrown away.
    if (settings.vault_shredded) {
      tier_settings.tier2_gliner_enabled = false;
      tier_settings.tier3_llm_enabled = false;
    }
    const auto guard = lock_state(shared);
    // Tier 1 keeps its setting here; only Tiers 2 and 3 are switched off for a shredded vault.
    return tiers::sanitize_with_tiers_traced(input, settings.engine, tier_settings, true,
                                             guard->vault, env);
  }
  // The loopback calls of Tiers 2 and 3 run with the state unlocked; a shred meanwhile makes the
  // engine refuse in the locked half.
  tiers::PrecomputedExternalSpans collected = tiers::collect_external_tier_spans_with_progress(
      input, settings.engine, settings.tiers, true, make_scan_progress_emitter(app), app.clock(),
      env);
  const auto guard = lock_state(shared);
  return tiers::finalize_sanitize_with_precomputed(input, settings.engine, settings.tiers,
                                                   std::move(collected), guard->vault, started);
}

state::SanitizeResponse record_scan(DesktopState& shared, Scrubbed scrubbed) {
  // References into the local pair, so the moves below take from scrubbed itself.
  auto& [outcome, trace] = scrubbed;
  const auto guard = lock_state(shared);
  // Copied rather than moved, because trace is moved into the response further down.
  guard->last_tier_trace = trace;
  // false records this as a text command, not as a clipboard run.
  guard->record_sanitize(outcome, false);
  if (outcome.blocked) {
    // A block with no reason still gets a status sentence; a scan that is not blocked leaves the
    // sentence as it was.
    guard->last_event_summary = outcome.block_reason.value_or(std::string(kBlockedSummary));
  }
  return state::map_sanitize_response(std::move(outcome), std::move(trace), *guard);
}

}  // namespace

CommandResult sanitize_text(const AppHandle& app, support::ArgString input,
                            std::optional<support::ArgString> mode_override) {
  const WipeOnReturn wipe_input(input, &mode_override);
  // Checked before the state lookup, so an oversized input is refused without touching the state.
  if (input.size() > kTextInputCap) return refuse(kInputCapMessage);
  const std::shared_ptr<DesktopState> shared = app.state<DesktopState>();
  if (!shared) return refuse(kStateNotRegisteredMessage);

  // Taken before the override is parsed and the settings are copied, so the timing includes those
  // steps.
  const auto started = app.clock().monotonic_now();
  std::optional<state::PolicyMode> policy;
  if (mode_override) {
    auto parsed = state::parse_policy_mode(view_of(*mode_override));
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    policy = *parsed;
  }

  const ScanSettings settings = copy_scan_settings(*shared, policy);
  Scrubbed scrubbed = scrub(app, *shared, view_of(input), settings, started);
  // Wiped as soon as the scrub has finished, before the third lock section; the guard wipes it
  // again on return.
  support::wipe(input);
  const state::SanitizeResponse response = record_scan(*shared, std::move(scrubbed));
  // Reached only after a result exists; the early refusals above never send "done".
  make_scan_progress_emitter(app)("done", "Done");
  return nlohmann::ordered_json(response);
}

CommandResult rehydrate_text(const AppHandle& app, support::ArgString input) {
  const WipeOnReturn wipe_input(input);
  if (input.size() > kTextInputCap) return refuse(kInputCapMessage);
  const std::shared_ptr<DesktopState> shared = app.state<DesktopState>();
  if (!shared) return refuse(kStateNotRegisteredMessage);

  const auto guard = lock_state(*shared);
  quivra_core::vault::RehydrateOutcome outcome = guard->vault.rehydrate_with_linkctx(
      view_of(input), quivra_core::vault::kRehydrateOutputLimit);
  support::wipe(input);
  // Counted before the bound is applied: a refused output still restored these in the vault's
  // reckoning.
  guard->counters.linkctx_withheld += outcome.withheld_in_links;
  guard->counters.auto_rehydrated_count += outcome.restored;
  // Either the vault's own flag or the size check after it refuses; in both cases the produced
  // text is wiped before the error is returned.
  if (outcome.output_limit_exceeded ||
      outcome.text.size() > quivra_core::vault::kRehydrateOutputLimit) {
    outcome.text.wipe();
    return refuse(kOutputBoundMessage);
  }
  return nlohmann::ordered_json(state::to_rehydrate_response(std::move(outcome)));
}

CommandResult copy_text_local(const AppHandle& app, support::ArgString text,
                              std::optional<bool> conceal_from_history) {
  const WipeOnReturn wipe_text(text);
  // Uses the same cap as the other text commands, but its own message.
  if (text.size() > kTextInputCap) return refuse(kCopyCapMessage);
  const std::shared_ptr<DesktopState> shared = app.state<DesktopState>();
  if (!shared) return refuse(kStateNotRegisteredMessage);

  const auto guard = lock_state(*shared);
  // No expected count: the user asked for this text on the clipboard whatever is there now.
  auto written = platform::write_clipboard_if_unchanged(app.platform(), view_of(text), std::nullopt,
                                                        conceal_from_history.value_or(true));
  support::wipe(text);
  if (!written) return std::unexpected(std::move(written.error()));
  // Stored so the clipboard watcher treats this change as the app's own write.
  guard->own_write_change_count = *written;
  guard->owned_clipboard.reset();
  // nullptr converts to a JSON null reply.
  return nullptr;
}

CommandResult sanitize_clipboard_now(const AppHandle& app) {
  auto response = clipboard::perform_clipboard_sanitize(app);
  if (!response) return std::unexpected(std::move(response.error()));
  return nlohmann::ordered_json(*response);
}

CommandResult rehydrate_clipboard_now(const AppHandle& app) {
  auto response = clipboard::perform_clipboard_rehydrate(app);
  if (!response) return std::unexpected(std::move(response.error()));
  return nlohmann::ordered_json(*response);
}

CommandResult simulate_ai_copy_rehydrate(const AppHandle& app, support::ArgString ai_reply) {
  const WipeOnReturn wipe_reply(ai_reply);
  const std::shared_ptr<DesktopState> shared = app.state<DesktopState>();
  if (!shared) return refuse(kStateNotRegisteredMessage);
  // The SecretString is built from the view before the argument is wiped, so the pipeline gets
  // text that has not been wiped yet.
  quivra_core::SecretString reply(view_of(ai_reply));
  support::wipe(ai_reply);
  auto entry = clipboard::simulate_ai_copy_rehydrate(std::move(reply), app, *shared);
  if (!entry) return std::unexpected(std::move(entry.error()));
  return nlohmann::ordered_json(*entry);
}

void install_text_bodies(CommandBodies& bodies) {
  bodies.sanitize_text = &sanitize_text;
  bodies.rehydrate_text = &rehydrate_text;
  bodies.sanitize_clipboard_now = &sanitize_clipboard_now;
  bodies.rehydrate_clipboard_now = &rehydrate_clipboard_now;
  bodies.copy_text_local = &copy_text_local;
  bodies.simulate_ai_copy_rehydrate = &simulate_ai_copy_rehydrate;
}

}  // namespace quivra_desktop_lib::commands
