#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "app_handle.hpp"
#include "history/history_dto.hpp"
#include "quivra_core/secret_string.hpp"
#include "state/clipboard_action_response.hpp"
#include "state/desktop_state.hpp"

// Mode 1, the on-demand clipboard path behind the scrub and rehydrate shortcuts, tray items and
// commands, and the command that plays an assistant's reply through the Mode 2 decisions. Each
// runs on its caller's thread (never the UI loop's), takes the state lock through `lock_state` and
// emits its events and alerts while holding it.
namespace quivra_desktop_lib::clipboard {

inline constexpr std::string_view kBypassedSummary =
    "Bypassed: password manager / Secure Input active.";
inline constexpr std::string_view kNothingToScrubSummary =
    "Clipboard is empty (no plain text to scrub).";
inline constexpr std::string_view kNothingToRehydrateSummary =
    "Clipboard is empty (no AI reply to rehydrate).";
inline constexpr std::string_view kOwnerSilentScrubSummary =
    "Clipboard owner did not answer in time; nothing was scrubbed.";
inline constexpr std::string_view kOwnerSilentRehydrateMessage =
    "Clipboard owner did not answer in time; nothing was rehydrated.";
inline constexpr std::string_view kRehydrateInputCapMessage =
    "Fail-closed: clipboard exceeds 512 KB cap for rehydration.";
inline constexpr std::string_view kRehydrateOutputCapMessage =
    "Fail-closed: rehydrated output exceeds maximum safe expansion bound.";
inline constexpr std::string_view kSimulatedReplyCapMessage =
    "Fail-closed: simulated reply exceeds 512 KB cap.";
inline constexpr std::string_view kNoVaultTokensMessage =
    "No active SessionVault tokens found; scrub a brief first.";
inline constexpr std::string_view kNoVaultTokensMatchedMessage =
    "No active SessionVault tokens matched in AI reply; scrub a brief first.";

// Scrubs the clipboard text for the application in front and writes it back in place, or clears
// it when the text is blocked, oversized, or an unmasked screenshot for a chat or fail-closed
// destination. Nothing is read while Secure Input is on or a password manager is in front; an
// image-only clipboard that may stay is left as it is, and so is one whose owner does not hand
// over its text in time (kOwnerSilentScrubSummary, answered like an empty clipboard). Tier 2 and
// Tier 3 run without the state lock, reporting progress. A scrubbed text that changed and has
// findings is recorded in the history and becomes our owned item. Error: the clipboard changed
// while it was read or before the write-back (the run is still counted), or the backend's write
// failure.
[[nodiscard]] std::expected<state::ClipboardActionResponse, std::string> perform_clipboard_sanitize(
    const AppHandle& app);

// Turns the placeholders of the clipboard text back into real values and writes the result back,
// whatever application is in front; placeholders inside links are withheld. A shredded vault
// refuses with the clipboard untouched. The history and the owned item are not touched. Errors:
// kOwnerSilentRehydrateMessage (the clipboard's owner did not hand over its text in time),
// kRehydrateInputCapMessage (above 512 KB), kRehydrateOutputCapMessage (a result above 1 MiB;
// the counters still rise by what was planned), a changed clipboard, the backend's write failure.
[[nodiscard]] std::expected<state::ClipboardActionResponse, std::string>
perform_clipboard_rehydrate(const AppHandle& app);

// Passes `ai_reply` (taken over and wiped) through the Mode 2 decision as if copied in a browser,
// without touching the clipboard, and returns the entry it recorded. Errors:
// kSimulatedReplyCapMessage (above 512 KB), kNoVaultTokensMessage (nothing recorded, e.g. a
// shredded vault), kNoVaultTokensMatchedMessage (recorded, but not as a rehydrated reply).
[[nodiscard]] std::expected<history::ClipboardHistoryDto, std::string> simulate_ai_copy_rehydrate(
    quivra_core::SecretString ai_reply, AppHandle app, state::DesktopState& shared);

}  // namespace quivra_desktop_lib::clipboard
