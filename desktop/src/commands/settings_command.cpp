/*
 * Implements the settings command. set_shield_settings takes the state lock and parses the policy
 * spelling first, so a bad spelling returns before anything changes. apply_fields then copies each
 * given field through small helpers that normalise, bound or drop it, and the status sentence is
 * rebuilt. After the lock is released, the status reply is built. A scope guard wipes the incoming
 * gazetteer terms on every return path, and install_settings_bodies binds the probe into the
 * command table.
 */
#include "commands/settings_command.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "quivra_core/secret_string.hpp"
#include "quivra_core/unicode.hpp"
#include "state/desktop_state.hpp"
#include "state/policy_mode.hpp"
#include "support/text_limits.hpp"
#include "toast/overlay_config.hpp"

namespace quivra_desktop_lib::commands {

namespace {

using state::InnerState;

// Compared after ASCII lower-casing, so entries here must stay lower-case; "Auto" matches "auto".
constexpr std::array<std::string_view, 4> kTier3Backends = {"auto", "lfm3", "gemma4", "ollama"};

// clipboard_manager breaks out to the final return, which also covers any value outside the enum.
std::string_view mode_label(state::OperatingMode mode) noexcept {
  switch (mode) {
    case state::OperatingMode::shortcut:
      return "Mode 1: Shortcut Shield";
    case state::OperatingMode::kel_companion:
      return "Mode 3: KELDAR Companion Engine (Local IPC)";
    case state::OperatingMode::clipboard_manager:
      break;
  }
  return "Mode 2: Auto-Shield Clipboard Manager";
}

void apply_alert_patch(const AppHandle& app, toast::OverlayNotificationConfig& config,
                       OverlayNotificationPatch& patch) {
  // Only present fields overwrite the config; sanitize_in_place then bounds the merged config. The
  // file is written on every call, even for a patch with no fields.
  if (patch.enabled) config.enabled = *patch.enabled;
  if (patch.duration_ms) config.duration_ms = *patch.duration_ms;
  if (patch.position) config.position = std::move(*patch.position);
  if (patch.style) config.style = std::move(*patch.style);
  if (patch.delivery_mode) config.delivery_mode = std::move(*patch.delivery_mode);
  config.sanitize_in_place();
  toast::save_overlay_config(app.environment(), config);
}

// Trimmed and ASCII lower-cased; kept only when it names a backend.
void apply_backend(tiers::TierConfig& tiers, std::string_view given) {
  // An all-white-space name leaves the stored backend unchanged rather than clearing it.
  std::string backend(quivra_core::unicode::trim_white_space(given));
  if (backend.empty()) return;
  // Only A to Z are lowered; other bytes pass through unchanged and cannot match the list.
  std::ranges::transform(backend, backend.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  // Example: " OLLAMA " becomes "ollama" and is stored; "llama" is dropped without a message.
  if (std::ranges::find(kTier3Backends, backend) != kTier3Backends.end()) {
    tiers.tier3_backend = std::move(backend);
  }
}

void apply_model(tiers::TierConfig& tiers, std::string_view given) {
  const std::string_view model = support::cut_to_scalars(given, kModelNameMaxScalars);
  // Unlike the backend, a blank model name clears the stored model.
  if (model.empty()) {
    tiers.tier3_ollama_model.reset();
  } else {
    tiers.tier3_ollama_model = std::string(model);
  }
}

// The terms are the user's own sensitive words: the replaced list is wiped.
void apply_gazetteer(InnerState& state, const std::vector<support::ArgString>& given) {
  std::vector<std::string> terms;
  // The reserve is capped at kGazetteerMaxTerms, so a huge given list does not set the allocation
  // size.
  terms.reserve(std::min(given.size(), kGazetteerMaxTerms));
  for (const support::ArgString& term : given) {
    // Counts kept terms, not given ones: blank terms are skipped and do not use up any of the 256
    // places.
    if (terms.size() == kGazetteerMaxTerms) break;
    const std::string_view kept =
        support::cut_to_scalars({term.data(), term.size()}, kGazetteerTermMaxScalars);
    if (!kept.empty()) terms.emplace_back(kept);
  }
  // Wiped before the move assignment, which would otherwise free the old terms with their text
  // intact.
  for (std::string& old : state.gazetteer) quivra_core::zeroize_string(old);
  state.gazetteer = std::move(terms);
}

// Wipes the given gazetteer terms however the command ends (short terms live inside the list's
// own storage, which no wiping allocator covers).
class WipeGazetteerOnReturn {
 public:
  explicit WipeGazetteerOnReturn(ShieldSettingsInput& settings) noexcept : settings_(settings) {}
  WipeGazetteerOnReturn(const WipeGazetteerOnReturn&) = delete;
  WipeGazetteerOnReturn& operator=(const WipeGazetteerOnReturn&) = delete;
  // Wipes the caller's given terms in place; the copies that apply_gazetteer stored in the state
  // are left alone.
  ~WipeGazetteerOnReturn() {
    if (!settings_.gazetteer) return;
    for (support::ArgString& term : *settings_.gazetteer) support::wipe(term);
  }

 private:
  ShieldSettingsInput& settings_;
};

// Every given field after the policy, in the order the settings list them.
void apply_fields(const AppHandle& app, InnerState& state, ShieldSettingsInput& settings) {
  if (settings.operating_mode) state.operating_mode = *settings.operating_mode;
  if (settings.auto_scrub_for_external_ai) {
    state.auto_scrub_for_external_ai = *settings.auto_scrub_for_external_ai;
  }
  if (settings.auto_rehydrate_on_copy)
    state.auto_rehydrate_on_copy = *settings.auto_rehydrate_on_copy;
  if (settings.shield_armed) state.shield_armed = *settings.shield_armed;
  if (settings.enable_generalise) state.enable_generalise = *settings.enable_generalise;
  if (settings.overlay_notifications) {
    apply_alert_patch(app, state.overlay_notifications, *settings.overlay_notifications);
  }
  tiers::TierConfig& tiers = state.tiers;
  if (settings.tier1_prime_enabled) tiers.tier1_prime_enabled = *settings.tier1_prime_enabled;
  if (settings.tier2_gliner_enabled) tiers.tier2_gliner_enabled = *settings.tier2_gliner_enabled;
  if (settings.tier3_llm_enabled) tiers.tier3_llm_enabled = *settings.tier3_llm_enabled;
  if (settings.tier3_backend) apply_backend(tiers, *settings.tier3_backend);
  if (settings.tier3_ollama_model) apply_model(tiers, *settings.tier3_ollama_model);
  // A port below 1024 is dropped without a message, and the stored port stays.
  if (settings.tier2_port && *settings.tier2_port >= kLowestTier2Port) {
    tiers.tier2_port = *settings.tier2_port;
  }
  if (settings.gazetteer) apply_gazetteer(state, *settings.gazetteer);
}

}  // namespace

std::string settings_summary(const InnerState& state) {
  std::string summary(mode_label(state.operating_mode));
  summary += " \u00B7 Shield ";
  summary += state.shield_armed ? "armed" : "paused";
  summary += " \u00B7 ";
  summary += state::policy_mode_label(state.policy_mode);
  return summary;
}

CommandResult set_shield_settings(const AppHandle& app, ShieldSettingsInput settings,
                                  const TierStatusProbe& probe) {
  const std::shared_ptr<state::DesktopState> shared = app.state<state::DesktopState>();
  // Built before the first return, so the given terms are wiped even when the state is missing or
  // the policy is refused.
  const WipeGazetteerOnReturn wipe_terms(settings);
  if (!shared) return std::unexpected(std::string(kStateNotRegisteredMessage));
  {
    const auto guard = lock_state(*shared);
    // Parsed before anything is stored, so a bad spelling leaves every setting as it was.
    if (settings.policy_mode) {
      auto policy = state::parse_policy_mode(*settings.policy_mode);
      // Returning here leaves the lock section before apply_fields runs, so no setting changes.
      if (!policy) return std::unexpected(std::move(policy.error()));
      guard->policy_mode = *policy;
    }
    apply_fields(app, *guard, settings);
    // Rebuilt from the state after every change, so it shows the new mode, arm state and policy.
    guard->last_event_summary = settings_summary(*guard);
  }
  // Built after the lock block has closed, because the probe may wait on local engines.
  return nlohmann::ordered_json(build_status_lock_free(app, *shared, probe));
}

void install_settings_bodies(CommandBodies& bodies, TierStatusProbe probe) {
  // The probe is moved into the lambda once; every later call uses that same stored probe.
  bodies.set_shield_settings = [probe = std::move(probe)](const AppHandle& app,
                                                          ShieldSettingsInput settings) {
    return set_shield_settings(app, std::move(settings), probe);
  };
}

}  // namespace quivra_desktop_lib::commands
