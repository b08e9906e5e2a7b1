/*
 * Sets up, wipes and feeds the desktop state: the constructor loads defaults, `shred_all_ram`
 * erases vault, history and clipboard record while keeping settings, `engine_config` turns the
 * settings into one scrub's configuration, `record_sanitize` folds a scrub outcome into the
 * counters, and the id takers hand out sequential ids.
 */
#include "state/inner_state.hpp"

#include <utility>

#include "history/history_list.hpp"
#include "router/builtin_rules.hpp"

namespace quivra_desktop_lib::state {

namespace {

std::vector<std::string> default_gazetteer() {
  // Only the terms are taken; the default known-secret list is dropped with the rest.
  return quivra_core::EngineConfig::defaults().gazetteer_terms;
}

}  // namespace

InnerState::InnerState(std::shared_ptr<const quivra_core::Clock> clock, const Environment& env)
    : overlay_notifications(toast::load_overlay_config(env)),
      gazetteer(default_gazetteer()),
      rules(router::default_rules()),
      vault(std::move(clock)) {
  // One slot past the cap, so inserting before an eviction never moves the entries.
  history.reserve(history::kHistoryCap + 1);
}

InnerState::~InnerState() {
  // Wiping on destruction means a released state leaves no vault or history text behind.
  shred_all_ram();
}

void InnerState::shred_all_ram() {
  // Raised before anything is wiped, so a clipboard pass that read the old generation sees a
  // mismatch when it locks again and drops its result.
  ++shred_generation;
  vault.crypto_shred();
  // The texts are wiped before `clear`, because once the vector is emptied the entries can no
  // longer be reached.
  for (history::ClipboardHistoryEntry& entry : history) entry.wipe_texts();
  history.clear();
  owned_clipboard.reset();
}

quivra_core::EngineConfig InnerState::engine_config(
    std::optional<PolicyMode> policy_override) const {
  quivra_core::EngineConfig config;
  config.gazetteer_terms = gazetteer;
  // Emptied explicitly, so whatever known secrets a default configuration carries are never used
  // from the desktop.
  config.known_secrets.clear();
  config.generalise = enable_generalise;
  config.tier1_detectors = tiers.tier1_prime_enabled;
  // An override wins over the stored policy; for example a fail_closed route gives engine mode 2
  // even while the policy is pseudonymise (1).
  config.mode = engine_mode(policy_override.value_or(policy_mode));
  return config;
}

void InnerState::record_sanitize(const quivra_core::SanitizeOutcome& outcome,
                                 bool count_run) noexcept {
  // With `count_run` false only the run counter is left alone; blocks, spans and per-kind counts
  // still grow.
  if (count_run) ++counters.clipboard_runs;
  if (outcome.blocked) ++counters.fail_closed_blocks;
  // For example three spans, one "IBAN" and two "PERSON", raise the total by 3, iban_count by 1
  // and person_count by 2.
  counters.total_spans_scrubbed += outcome.spans.size();
  counters.statutes_preserved += outcome.kept_statutes.size();
  for (const quivra_core::RedactionSpan& span : outcome.spans) {
    // Exact, case-sensitive kinds: a kind written otherwise counts only in the total.
    const std::string_view kind = span.kind();
    if (kind == "IBAN") {
      ++counters.iban_count;
    } else if (kind == "AHV") {
      ++counters.ahv_count;
    } else if (kind == "UID") {
      ++counters.uid_count;
    } else if (kind == "CARD") {
      ++counters.card_count;
    } else if (kind == "PERSON") {
      ++counters.person_count;
    } else if (kind == "SECRET" || kind == "OBFUSCATED") {
      ++counters.secret_count;
    }
  }
}

std::string InnerState::take_clip_id() {
  // Post-increment: the first call returns "clip-1" and leaves next_clip_id at 2.
  return "clip-" + std::to_string(next_clip_id++);
}

std::string InnerState::take_rule_id() {
  // Same scheme as clip ids: "custom-1" first, then "custom-2".
  return "custom-" + std::to_string(next_rule_id++);
}

}  // namespace quivra_desktop_lib::state
