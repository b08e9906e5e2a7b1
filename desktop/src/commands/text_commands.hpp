#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "app_handle.hpp"
#include "commands/command_bodies.hpp"
#include "support/arg_json.hpp"

// The workbench's text and clipboard commands: scrub a text through the tiers, rehydrate a reply
// through the vault, put a text on the clipboard as our own write, run the clipboard pipelines on
// demand. Each finds the shared state through the
// handle (error "Desktop state is not available." when none is registered) and wipes the text it
// was given on every path.
namespace quivra_desktop_lib::commands {

// Largest text, in UTF-8 bytes, that these commands accept.
inline constexpr std::size_t kTextInputCap = 524'288;

inline constexpr std::string_view kInputCapMessage = "Fail-closed: input exceeds 512 KB cap.";
inline constexpr std::string_view kOutputBoundMessage =
    "Fail-closed: rehydrated output exceeds safe expansion bound.";
inline constexpr std::string_view kCopyCapMessage = "Fail-closed: copy payload exceeds 512 KB cap.";
// Status sentence of a blocked scan whose outcome names no reason.
inline constexpr std::string_view kBlockedSummary = "Blocked by Layer-7 Fail-Closed policy.";

// Scrubs `input` with the stored policy, or with `mode_override` (any policy spelling) when
// given. An oversized input or an unreadable override is refused before the state is locked. The
// state lock is taken three times: to copy the settings (shredding an expired vault), to run the
// engine, and to store the trace, the counters (not as a clipboard run) and, when blocked, the
// status sentence. Tiers 2 and 3 run between the first two, reporting progress on
// "quivra://scan-progress", unless the mode is passthrough, the vault is shredded or every tier
// is off, in which case the whole scrub runs in the second. Every scrub that produced a result
// ends with the event "done". Reply: `SanitizeResponse`. Blocks on loopback servers: a worker
// thread only.
[[nodiscard]] CommandResult sanitize_text(const AppHandle& app, support::ArgString input,
                                          std::optional<support::ArgString> mode_override);

// Rehydrates `input` through the vault under the state lock and counts restored and withheld
// placeholders, also when the output then exceeds 1,048,576 bytes and is refused. A shredded or
// expired vault gives the input back with `refusedShredded`. Reply: `RehydrateResponse`.
[[nodiscard]] CommandResult rehydrate_text(const AppHandle& app, support::ArgString input);

// Writes `text` to the clipboard whatever it holds now, marked as our own write and, unless
// `conceal_from_history` is false, as transient and auto-generated. On success records the new
// change count as our own write (so the watcher skips it) and forgets the owned history entry;
// the history is not touched. A refused write replies the platform's text and changes nothing.
// Reply: null. Holds the state lock across the write.
[[nodiscard]] CommandResult copy_text_local(const AppHandle& app, support::ArgString text,
                                            std::optional<bool> conceal_from_history);

// The Mode 1 clipboard scrub and rehydration, replying their result or error text unchanged.
// Worker threads only.
[[nodiscard]] CommandResult sanitize_clipboard_now(const AppHandle& app);
[[nodiscard]] CommandResult rehydrate_clipboard_now(const AppHandle& app);

// Plays `ai_reply` through the Mode 2 rehydration as if copied from an assistant, replying the
// history entry it recorded or the pipeline's error text unchanged.
[[nodiscard]] CommandResult simulate_ai_copy_rehydrate(const AppHandle& app,
                                                       support::ArgString ai_reply);

// Fills the members of the commands above.
void install_text_bodies(CommandBodies& bodies);

}  // namespace quivra_desktop_lib::commands
