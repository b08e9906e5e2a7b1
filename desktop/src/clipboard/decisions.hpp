#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "clipboard/watcher_directive.hpp"
#include "history/history_dto.hpp"
#include "history/history_entry.hpp"
#include "platform/frontmost_app.hpp"
#include "quivra_core/clock.hpp"
#include "quivra_core/engine.hpp"
#include "quivra_core/secret_string.hpp"
#include "quivra_core/vault.hpp"
#include "router/destination_rule.hpp"
#include "state/owned_clipboard.hpp"
#include "state/policy_mode.hpp"
#include "tiers/tier2_prefetch.hpp"
#include "tiers/tier_environment.hpp"
#include "tiers/tier_records.hpp"

// What the clipboard pipeline does with a newly copied text and with a change of the application
// in front. These decisions record history entries and return what to do with the clipboard;
// they never touch it. All run with the state lock held by the caller, on the state's vault and
// history. Entries are stamped with the wall time of the vault's clock (the application's clock).
namespace quivra_desktop_lib::clipboard {

// Why a copied text was left alone.
enum class ChangeDecline : std::uint8_t {
  none = 0,
  // White space only.
  blank,
  // Copied in a password manager.
  password_manager,
  // The vault is shredded or its lifetime just ended; the text must not pass unscrubbed.
  vault_shredded,
};

// The result of `process_clipboard_change`. A declined text has no entry, outcome or DTO, a
// `None` directive and the flag false.
struct ClipboardChangeResult {
  // The front-end form of the entry just recorded.
  std::optional<history::ClipboardHistoryDto> history_dto;
  std::optional<quivra_core::SanitizeOutcome> outcome;
  // The id of the history entry that holds it: the head, when it was folded into the head.
  std::optional<std::string> entry_id;
  WatcherDirective directive;
  // For the owned-clipboard record when the directive is carried out; true only for a blocked
  // outcome, whose directive clears the clipboard.
  bool safe_twin_locked = false;
  ChangeDecline declined = ChangeDecline::none;
};

// The real values restored into a clipboard text when a trusted application came to the front.
struct ArrivalRehydration {
  std::string entry_id;
  // The rehydrated text; wiped when the record goes.
  quivra_core::SecretString text;
  std::string summary;
  bool mark_transient = true;
  std::uint64_t restored = 0;
  std::uint64_t withheld = 0;
};

// What a copy is judged against and recorded into. `prefetch` is Tier 2 already collected for the
// copied text, when there is one.
struct CopyContext {
  std::span<const router::DestinationRule> rules;
  const quivra_core::EngineConfig& base;
  const tiers::TierConfig& tiers;
  quivra_core::vault::SessionVault& vault;
  history::ClipboardHistory& history;
  std::uint64_t clip_number = 0;
  bool auto_scrub = false;
  bool auto_rehydrate = false;
  const tiers::TierEnvironment& env;
  tiers::Tier2Prefetch* prefetch = nullptr;
};

// A newly copied `text` from `app`: declined when blank, copied in a password manager or when the
// vault is shredded (an expired vault is shredded on the way). Otherwise scrubbed (never with
// Tier 3; a fail_closed route or base mode scrubs fail-closed, every other route pseudonymises),
// recorded as entry "clip-{clip_number}", and answered with a directive: clear a blocked text;
// for a reply holding live placeholders (`auto_rehydrate`), write the rehydrated text into a
// trusted application or the scrubbed text into another one when it has new findings
// (`auto_scrub`); for any other text with findings, write the Safe Twin into an untrusted
// application (`auto_scrub`). Everything else is left on the clipboard. The default route comes
// from `base`'s mode. A rehydration that would pass the output limit restores nothing. The scrub
// finishes `prefetch` when there is one.
[[nodiscard]] ClipboardChangeResult process_clipboard_change(std::string_view text,
                                                             const platform::FrontmostApp& app,
                                                             const CopyContext& context);

// A newly copied `text` from `app` that `process_clipboard_change` declined because the vault is
// shredded: scrubbed as that function would (same engine mode, never Tier 3) against a throwaway
// vault on `clock` that is crypto-shredded at once. Without a span or a block it is recorded as a
// clean entry "clip-{clip_number}" and left on the clipboard. Otherwise nothing is recorded, the
// directive clears it, and the outcome is a block for the shredded vault. Finishes `prefetch` as
// `process_clipboard_change` does.
[[nodiscard]] ClipboardChangeResult screen_copy_after_shred(
    std::string_view text, const platform::FrontmostApp& app,
    std::span<const router::DestinationRule> rules, const quivra_core::EngineConfig& base,
    const tiers::TierConfig& tiers, const std::shared_ptr<const quivra_core::Clock>& clock,
    history::ClipboardHistory& history, std::uint64_t clip_number,
    const tiers::TierEnvironment& env, tiers::Tier2Prefetch* prefetch = nullptr);

// What a focus switch is judged against: our own clipboard item and the history it came from.
struct FocusSwitchContext {
  std::span<const router::DestinationRule> rules;
  const history::ClipboardHistory& history;
  const std::optional<state::OwnedClipboard>& owned;
  std::int64_t change_count = 0;
  state::PolicyMode policy_mode = state::PolicyMode::pseudonymise;
  bool auto_scrub = false;
  bool auto_rehydrate = false;
};

// What to do with our own clipboard item (`owned`, still current when its count equals
// `change_count`) now that `app` is in front: the real text for a trusted local application
// (unless the Safe Twin was locked by the user), the Safe Twin for any other application
// (`auto_scrub`), a clear for a fail_closed destination (`auto_scrub`). `None` for ourselves, a
// password manager, a record that is gone or stale, or an entry without a distinct real text.
// Writes again on every switch, whatever the clipboard holds.
[[nodiscard]] WatcherDirective on_focus_switch(const platform::FrontmostApp& app,
                                               const FocusSwitchContext& context);

// What a trusted application's arrival in front is judged against and recorded into.
struct FocusArrivalContext {
  std::span<const router::DestinationRule> rules;
  state::PolicyMode policy_mode = state::PolicyMode::pseudonymise;
  quivra_core::vault::SessionVault& vault;
  history::ClipboardHistory& history;
  std::uint64_t clip_number = 0;
  bool enabled = false;
};

// The live placeholders of the clipboard `text` turned back into real values because the trusted
// local `app` came to the front; records entry "clip-{clip_number}" from "AI Reply → {app}". None
// when not `enabled`, for a blank text, ourselves, a password manager, a shredded vault, an
// untrusted application, a text without live placeholders, or when rehydration restores nothing,
// changes nothing or would pass the output limit.
[[nodiscard]] std::optional<ArrivalRehydration> rehydrate_on_trusted_focus_arrival(
    std::string_view text, const platform::FrontmostApp& app, const FocusArrivalContext& context);

}  // namespace quivra_desktop_lib::clipboard
