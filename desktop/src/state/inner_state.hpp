#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "environment.hpp"
#include "history/history_dto.hpp"
#include "history/history_entry.hpp"
#include "platform/frontmost_app.hpp"
#include "quivra_core/clock.hpp"
#include "quivra_core/engine.hpp"
#include "quivra_core/vault.hpp"
#include "router/destination_rule.hpp"
#include "state/exposure_counters.hpp"
#include "state/operating_mode.hpp"
#include "state/owned_clipboard.hpp"
#include "state/policy_mode.hpp"
#include "state/vault_item_meta.hpp"
#include "tiers/tier_records.hpp"
#include "toast/overlay_config.hpp"

namespace quivra_desktop_lib::state {

// The status sentence of a fresh state.
inline constexpr std::string_view kInitialEventSummary =
    "Mode 2 Active: Auto-Shield Clipboard Manager · Auto-Rehydrate ready";
// The status sentence after a faulted lock was repaired.
inline constexpr std::string_view kLockRecoverySummary =
    "Recovered from lock fault · RAM vault & history shredded";

// All mutable state of the desktop application. Lives inside `DesktopState` and is reached only
// through its lock; every method assumes the caller holds it. Neither copied nor moved: releasing
// it wipes the vault and the history first.
struct InnerState {
  // The fresh state: alert settings from the settings file found through `env` (defaults when
  // there is none or it does not parse), the default engine's gazetteer terms, a new vault on
  // `clock`, the built-in rules.
  InnerState(std::shared_ptr<const quivra_core::Clock> clock, const Environment& env);
  InnerState(const InnerState&) = delete;
  InnerState& operator=(const InnerState&) = delete;
  ~InnerState();

  // Unix seconds when the quick-paste window captured its target.
  std::optional<std::uint64_t> hud_opened_at;
  // The clipboard's change count right after our own last write or clear; the watcher skips it.
  std::optional<std::int64_t> own_write_change_count;
  // The change count of our own item that a wipe could not take off the clipboard (the backend
  // failed the clear): the Mode 2 watcher clears it on its next passes while the clipboard still
  // shows that count, in every mode.
  std::optional<std::int64_t> unreleased_count;
  toast::OverlayNotificationConfig overlay_notifications;
  tiers::TierConfig tiers;
  // Organisation terms fed to every scrub.
  std::vector<std::string> gazetteer;
  history::ClipboardHistory history;
  std::vector<router::DestinationRule> rules;
  // One-line status sentence.
  std::string last_event_summary{kInitialEventSummary};
  std::vector<std::string> shortcut_warnings;
  // Path of the bound companion socket.
  std::optional<std::string> socket_path;
  // The application captured as the quick-paste window's paste target.
  std::optional<platform::FrontmostApp> hud_target;
  std::optional<tiers::TierExecutionTrace> last_tier_trace;
  std::optional<OwnedClipboard> owned_clipboard;
  quivra_core::vault::SessionVault vault;
  // Raised by every shred; a clipboard pass computed before a shred drops its result.
  std::uint64_t shred_generation = 0;
  // Number of the next history entry ("clip-{n}") and of the next user rule ("custom-{n}").
  std::uint64_t next_clip_id = 1;
  std::uint64_t next_rule_id = 1;
  ExposureCounters counters;
  bool auto_scrub_for_external_ai = true;
  bool auto_rehydrate_on_copy = true;
  bool shield_armed = true;
  // Feeds the engine's generalise switch.
  bool enable_generalise = true;
  OperatingMode operating_mode = OperatingMode::clipboard_manager;
  PolicyMode policy_mode = PolicyMode::pseudonymise;

  // Crypto-shreds the vault (which stays shredded), wipes and empties the history and forgets the
  // owned-clipboard record; raises `shred_generation`. Settings, rules, counters and the status
  // sentence are kept.
  void shred_all_ram();

  // The settings of one scrub; `policy_override` replaces the policy's engine mode. Known secrets
  // are never fed from the desktop.
  [[nodiscard]] quivra_core::EngineConfig engine_config(
      std::optional<PolicyMode> policy_override = std::nullopt) const;

  // Adds one scrub's outcome to the counters; `count_run` also counts a clipboard run.
  void record_sanitize(const quivra_core::SanitizeOutcome& outcome, bool count_run) noexcept;

  // The route where no rule matches, from the current policy.
  [[nodiscard]] router::RouteAction default_route() const noexcept {
    return state::default_route(policy_mode);
  }

  // The history as the front end sees it, newest first.
  [[nodiscard]] std::vector<history::ClipboardHistoryDto> history_dtos() const;

  // One record per live vault entry, in the vault's placeholder order; empty when the vault is
  // shredded or expired. Reads only the length of each real value; never shreds.
  [[nodiscard]] std::vector<VaultItemMeta> vault_metadata() const;

  // The Markdown exposure receipt: counters and settings only, never a value. `os` names the
  // workstation's system; the generation time is `clock`'s wall time in Unix seconds (0 before
  // 1970). Every line ends in a line feed.
  [[nodiscard]] std::string render_compliance_receipt(std::string_view os,
                                                      const quivra_core::Clock& clock) const;

  // Hands out the next history id ("clip-{n}"); a folded duplicate still uses its number up.
  [[nodiscard]] std::string take_clip_id();
  // Hands out the next user rule id ("custom-{n}").
  [[nodiscard]] std::string take_rule_id();
};

}  // namespace quivra_desktop_lib::state
