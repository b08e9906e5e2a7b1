#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app_handle.hpp"
#include "state/inner_state.hpp"

namespace quivra_desktop_lib::clipboard {

// The alerts of the clipboard pipeline.
struct AlertKind {
  std::string_view kind;
  std::string_view title;
};
inline constexpr AlertKind kPiiRemovedAlert{"pii_removed", "PII Removed"};
inline constexpr AlertKind kPiiRestoredAlert{"pii_restored", "PII Restored"};
inline constexpr AlertKind kBlockedAlert{"blocked", "Clipboard Blocked"};
// The backend can no longer hold the clipboard: copies may stay raw.
inline constexpr AlertKind kProtectionOffAlert{"blocked", "Clipboard Protection Off"};

// Raises an alert with a copy of `state`'s alert settings. Called with the state lock held: the
// alert slot's lock is taken after it.
void raise_alert(const AppHandle& app, const state::InnerState& state, AlertKind alert,
                 std::string message, std::string source_app, std::uint64_t token_count,
                 std::int64_t byte_delta, std::optional<std::string> safe_preview = std::nullopt);

// `after` minus `before`, in bytes.
[[nodiscard]] constexpr std::int64_t byte_delta(std::size_t after, std::size_t before) noexcept {
  return static_cast<std::int64_t>(after) - static_cast<std::int64_t>(before);
}

}  // namespace quivra_desktop_lib::clipboard
