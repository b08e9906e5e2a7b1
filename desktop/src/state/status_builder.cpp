/*
 * Assembles the status snapshot in two locked phases with the slow work between them. The first
 * lock copies only the tier settings. The probe and the platform queries then run with no lock
 * held, and a second lock copies every remaining field from the inner state. The overload taking
 * only the handle looks up the registered state and forwards to the first, returning an error when
 * none is registered.
 */
#include "state/status_builder.hpp"

#include <utility>

#include "app_identity.hpp"
#include "platform/clipboard.hpp"

namespace quivra_desktop_lib {

state::DesktopStatus build_status_lock_free(const AppHandle& app, state::DesktopState& shared,
                                            const TierStatusProbe& probe) {
  tiers::TierConfig probed;
  {
    const auto guard = lock_state(shared);
    // A copy rather than a reference, so the probe keeps a stable value after this block releases
    // the lock.
    probed = guard->tiers;
  }
  // The probe connects to the local engines; the lock stays free meanwhile.
  tiers::TierRuntimeStatus tier_status = probe(probed, tiers::tier_environment(app));

  // Platform queries may wait briefly on the display server, so they run before the lock too.
  platform::DesktopPlatform& desktop = app.platform();
  const platform::DisplayTexts& texts = desktop.display_texts();
  const bool keldar_detected = platform::is_keldar_running(desktop);
  platform::FrontmostApp frontmost = platform::frontmost_app(desktop);

  // Fields from the probe and the platform are filled first, so the second lock is held only for
  // plain copies.
  state::DesktopStatus status;
  status.version = kAppVersion;
  status.os = texts.os;
  status.safe_paste_shortcut = texts.scrub_shortcut;
  status.rehydrate_shortcut = texts.rehydrate_shortcut;
  status.history_shortcut = texts.history_shortcut;
  status.keldar_detected = keldar_detected;
  status.tier_status = std::move(tier_status);
  status.frontmost = std::move(frontmost);

  // Held until the return, so every field copied below comes from one moment of the state, which
  // may be later than the settings the probe saw.
  const auto guard = lock_state(shared);
  const state::InnerState& inner = *guard;
  status.operating_mode = inner.operating_mode;
  status.socket_path = inner.socket_path;
  status.auto_scrub_for_external_ai = inner.auto_scrub_for_external_ai;
  status.auto_rehydrate_on_copy = inner.auto_rehydrate_on_copy;
  status.shield_armed = inner.shield_armed;
  status.policy_mode = inner.policy_mode;
  status.enable_generalise = inner.enable_generalise;
  status.overlay_notifications = inner.overlay_notifications;
  status.tiers = inner.tiers;
  status.last_tier_trace = inner.last_tier_trace;
  status.gazetteer = inner.gazetteer;
  // Neither reading shreds an expired vault; that is the watcher's job.
  status.vault_size = inner.vault.len();
  status.vault_shredded = inner.vault.is_shredded();
  status.history_count = inner.history.size();
  status.rules = inner.rules;
  status.counters = inner.counters;
  status.last_event_summary = inner.last_event_summary;
  status.shortcut_warnings = inner.shortcut_warnings;
  return status;
}

std::expected<state::DesktopStatus, std::string> build_status_lock_free(
    const AppHandle& app, const TierStatusProbe& probe) {
  const std::shared_ptr<state::DesktopState> shared = app.state<state::DesktopState>();
  // A null pointer means no state was registered with `app`; the fixed message becomes an owned
  // string for the error.
  if (!shared) return std::unexpected(std::string(kStateNotRegisteredMessage));
  return build_status_lock_free(app, *shared, probe);
}

}  // namespace quivra_desktop_lib
