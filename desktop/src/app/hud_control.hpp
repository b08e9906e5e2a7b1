#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "app_handle.hpp"
#include "platform/frontmost_app.hpp"
#include "state/desktop_state.hpp"
#include "state/hud_context.hpp"

// The host side of the quick-paste window: opening and closing it, the paste target captured
// when it opens, the context its page shows and the paste decision.
namespace quivra_desktop_lib::app {

// A captured target is used for this many whole seconds after capture.
inline constexpr std::uint64_t kHudTargetFreshSeconds = 60;
inline constexpr std::string_view kFallbackTargetName = "External App";

inline constexpr std::string_view kHudOpenedEvent = "quivra://hud-opened";
inline constexpr std::string_view kOpenViewEvent = "quivra://open-view";

inline constexpr std::string_view kHudBlockedEntryMessage =
    "Blocked entry cannot be pasted (Layer-7 Fail-Closed policy).";

// Without a `hud` window: brings `main` forward and asks it for the history view. A visible `hud`
// is hidden and its target forgotten. Otherwise captures the application in front (read before
// the lock; this application itself captures nothing), then centres, shows and focuses `hud` and
// tells its page to reload. Window requests and events run with the lock released.
void toggle_quick_paste_hud(const AppHandle& app);

// Forgets the captured target (when the state is registered) and hides `hud`.
void hide_hud_and_clear_target(const AppHandle& app);

// The captured target while it is fresh and not this application; else "External App" with the
// platform's `os`. Call with the state lock held.
[[nodiscard]] platform::FrontmostApp resolve_hud_target(const state::InnerState& inner,
                                                        std::uint64_t now_sec, std::string_view os);

// What the quick-paste page shows. A shredded or expired vault empties the history; aged entries
// are dropped. Never fails.
[[nodiscard]] state::HudContext get_hud_context(const AppHandle& app, state::DesktopState& shared);

// Arms the clipboard with entry `id` for the resolved target: the real text for a trusted local
// target (unless `force_safe_twin`), else the Safe Twin; nothing when the target's route is
// fail-closed and the entry is not provably clean. Holds the state lock throughout. Reply: the
// status sentence; errors: the vault, missing-entry, blocked-entry and fail-closed texts, or the
// clipboard backend's failure text.
[[nodiscard]] std::expected<std::string, std::string> hud_paste_entry(const AppHandle& app,
                                                                      state::DesktopState& shared,
                                                                      const std::string& id,
                                                                      bool force_safe_twin);

}  // namespace quivra_desktop_lib::app
