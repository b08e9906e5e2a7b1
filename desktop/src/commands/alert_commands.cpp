/*
 * Answers the alert overlay's commands: it reads the last alert left in its slot, hides the
 * overlay, and raises a fixed sample alert for the settings page. The preview copies the user's
 * overlay settings under the state lock and forces them on. It then picks a sample by kind and
 * hands each of the sample's fields to the alert dispatcher, moving them out one by one.
 */
#include "commands/alert_commands.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

#include "commands/state_access.hpp"
#include "toast/alert_dispatcher.hpp"
#include "toast/toast_payload.hpp"

namespace quivra_desktop_lib::commands {

namespace {

// The fields of one sample, in the same order that dispatch_clipboard_alert takes them.
struct SampleAlert {
  std::string kind;
  std::string title;
  std::string subtitle;
  std::string app_name;
  std::uint64_t token_count = 0;
  std::int64_t byte_delta = 0;
  std::optional<std::string> preview;
};

// Only the exact texts "blocked" and "pii_restored" choose those samples; any other kind,
// including an empty one, falls through to the removed sample. The platform's paste key appears
// only in the restored sample's subtitle.
SampleAlert sample_alert(std::string_view kind, std::string_view paste_key) {
  if (kind == "blocked") {
    return {"blocked",
            "Clipboard Blocked",
            "Blocked under Art. 321 StGB / Art. 47 BankG Fail-Closed policy",
            "Claude",
            0,
            -128,
            std::nullopt};
  }
  if (kind == "pii_restored") {
    return {
        "pii_restored",
        "PII Restored",
        "3 private values re-added locally \u00B7 ready to paste (" + std::string(paste_key) + ")",
        "Obsidian",
        3,
        48,
        std::nullopt};
  }
  return {"pii_removed",
          "PII Removed",
          "4 sensitive details scrubbed in 0.42 ms",
          "Claude",
          4,
          -34,
          "Klientin [PERSON_1] ([AHV_1]) \u00FCberweist ab [IBAN_1] an [ORG_1]."};
}

}  // namespace

CommandResult get_last_toast_payload(const AppHandle& app) {
  const auto last = app.state<toast::LastToastState>();
  // A missing slot, a poisoned lock and an empty slot all reply null, not an error, so the page
  // cannot tell them apart.
  if (!last) return nullptr;
  const auto slot = last->slot.lock();
  if (slot.poisoned() || !slot.value()) return nullptr;
  return toast::to_json(*slot.value());
}

CommandResult hide_toast_overlay(const AppHandle& app) {
  toast::hide_toast_now(app);
  return nullptr;
}

CommandResult preview_clipboard_alert(const AppHandle& app, const std::string& kind) {
  auto shared = registered_state(app);
  if (!shared) return std::unexpected(std::move(shared.error()));
  toast::OverlayNotificationConfig config;
  {
    // The guard lives only inside this block, so the state lock is released before the alert is
    // dispatched.
    const auto guard = lock_state(**shared);
    config = guard->overlay_notifications;
  }
  // A preview is always shown; only the user's choice of how and where is kept.
  config.enabled = true;
  SampleAlert sample = sample_alert(kind, app.platform().display_texts().paste_key);
  toast::dispatch_clipboard_alert(app, config, std::move(sample.kind), std::move(sample.title),
                                  std::move(sample.subtitle), std::move(sample.app_name),
                                  sample.token_count, sample.byte_delta, std::move(sample.preview));
  return nullptr;
}

}  // namespace quivra_desktop_lib::commands
