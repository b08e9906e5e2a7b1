/*
 * Tests for the alert preview commands, driven by name through a CommandHost with JSON argument
 * texts. A preview stores a toast payload that get_last_toast_payload reads back, and it schedules
 * showing and hiding the toast window on the headless shell. Draining or advancing the shell runs
 * that queued window work, so visibility is only checked after one of those calls. The tests also
 * check that a preview leaves the clipboard, the alert switch, the event summary, the history and
 * the fail-closed counter as they were.
 */
#include "commands/alert_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/command_host.hpp"
#include "toast/alert_dispatcher.hpp"

namespace quivra_desktop_lib::commands {
namespace {

using nlohmann::ordered_json;
using testing::CommandHost;

// Builds the argument object for preview_clipboard_alert, which takes only the alert kind.
std::string kind_args(std::string_view kind) {
  return ordered_json{{"kind", kind}}.dump();
}

// The stored payload without its id, which counts every alert of the process.
ordered_json without_id(ordered_json payload) {
  // A null payload, as returned before any alert, passes through unchanged.
  if (payload.is_object()) payload.erase("id");
  return payload;
}

// The expected stored payload. Style, position and duration are the same for every sample kind.
ordered_json sample(std::string kind, std::string title, std::string subtitle, std::string app,
                    int tokens, int delta, ordered_json preview) {
  return ordered_json{{"kind", kind},           {"title", title},       {"subtitle", subtitle},
                      {"appName", app},         {"tokenCount", tokens}, {"byteDelta", delta},
                      {"safePreview", preview}, {"style", "lightbox"},  {"position", "center"},
                      {"durationMs", 3000}};
}

TEST(PreviewClipboardAlert, ShowsTheSampleForItsKindEvenWithAlertsSwitchedOff) {
  const ordered_json blocked = sample(
      "blocked", "Clipboard Blocked",
      "Blocked under Art. 321 StGB / Art. 47 BankG Fail-Closed policy", "Claude", 0, -128, nullptr);
  // The restored sample's subtitle carries the paste key from the host's display texts, so it is
  // built per key.
  const auto restored = [](std::string_view paste_key) {
    return sample(
        "pii_restored", "PII Restored",
        "3 private values re-added locally \u00B7 ready to paste (" + std::string(paste_key) + ")",
        "Obsidian", 3, 48, nullptr);
  };
  const ordered_json removed =
      sample("pii_removed", "PII Removed", "4 sensitive details scrubbed in 0.42 ms", "Claude", 4,
             -34, "Klientin [PERSON_1] ([AHV_1]) \u00FCberweist ab [IBAN_1] an [ORG_1].");
  // The same texts as macOS except for the paste key, to show the subtitle follows the texts the
  // host was given.
  platform::DisplayTexts linux_texts = platform::simulated::SimulatedDesktop::macos_display_texts();
  linux_texts.paste_key = "Ctrl+V";

  struct Row {
    const char* name;
    std::string kind;
    bool alerts_enabled;
    platform::DisplayTexts texts;
    ordered_json payload;
  };
  const auto mac = platform::simulated::SimulatedDesktop::macos_display_texts();
  // The last two rows expect the pii_removed sample: a kind that differs in case, or is empty,
  // gets that sample. Alerts switched off still show the preview.
  const std::vector<Row> rows = {
      {"blocked", "blocked", true, mac, blocked},
      {"blocked, alerts off", "blocked", false, mac, blocked},
      {"restored", "pii_restored", true, mac, restored("\u2318V")},
      {"restored, Linux paste key", "pii_restored", false, linux_texts, restored("Ctrl+V")},
      {"removed", "pii_removed", true, mac, removed},
      {"capitalised kind", "Blocked", true, mac, removed},
      {"empty kind", "", false, mac, removed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh host per row keeps each row's payload, ids and state apart.
    CommandHost host(testing::kWallOrigin, row.texts);
    host.lock()->overlay_notifications.enabled = row.alerts_enabled;
    // The change count is taken before the preview to prove that a preview writes nothing to the
    // clipboard.
    const std::int64_t clipboard = host.desktop->change_count();

    EXPECT_EQ(host.ok("preview_clipboard_alert", kind_args(row.kind)), nullptr);
    const auto payload = host.ok("get_last_toast_payload");
    EXPECT_EQ(without_id(payload), row.payload);
    host.shell->drain();
    EXPECT_TRUE(host.shell->is_visible(toast::kToastWindowLabel));

    EXPECT_EQ(host.desktop->change_count(), clipboard);
    const auto inner = host.lock();
    EXPECT_EQ(inner->overlay_notifications.enabled, row.alerts_enabled);
    EXPECT_EQ(inner->last_event_summary, state::kInitialEventSummary);
    EXPECT_TRUE(inner->history.empty());
    EXPECT_EQ(inner->counters.fail_closed_blocks, 0u);
  }
}

TEST(GetLastToastPayload, NullUntilAnAlertThenTheSameUntilANewerOne) {
  CommandHost host;
  EXPECT_EQ(host.ok("get_last_toast_payload"), nullptr);

  // The stored payload stays the same across repeated reads and after the window is hidden. Only a
  // newer alert replaces it.
  ASSERT_TRUE(host.invoke("preview_clipboard_alert", kind_args("blocked")).ok);
  const auto first = host.ok("get_last_toast_payload");
  EXPECT_EQ(first["kind"], "blocked");
  EXPECT_EQ(host.ok("get_last_toast_payload"), first);

  EXPECT_EQ(host.ok("hide_toast_overlay"), nullptr);
  host.shell->drain();
  EXPECT_FALSE(host.shell->is_visible(toast::kToastWindowLabel));
  EXPECT_EQ(host.ok("get_last_toast_payload"), first);

  ASSERT_TRUE(host.invoke("preview_clipboard_alert", kind_args("pii_restored")).ok);
  EXPECT_EQ(host.ok("get_last_toast_payload")["kind"], "pii_restored");
}

TEST(GetLastToastPayload, NullWhenTheSlotsLockIsPoisoned) {
  CommandHost host;
  ASSERT_TRUE(host.invoke("preview_clipboard_alert", kind_args("blocked")).ok);
  // Throwing while the slot's guard is held leaves the slot poisoned, which the next line asserts.
  // The read then answers null instead of failing.
  try {
    const auto slot = host.toast->slot.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE(host.toast->slot.is_poisoned());
  EXPECT_EQ(host.ok("get_last_toast_payload"), nullptr);
}

TEST(PreviewClipboardAlert, AnEarlierPreviewsTimedHideLeavesALaterOneShown) {
  CommandHost host;
  const auto toast_visible = [&host] {
    host.shell->drain();
    return host.shell->is_visible(toast::kToastWindowLabel);
  };
  ASSERT_TRUE(host.invoke("preview_clipboard_alert", kind_args("blocked")).ok);
  const std::uint64_t first = host.ok("get_last_toast_payload")["id"];
  host.shell->advance(std::chrono::seconds(1));
  ASSERT_TRUE(host.invoke("preview_clipboard_alert", kind_args("pii_removed")).ok);
  // Ids count up by one per alert.
  EXPECT_EQ(host.ok("get_last_toast_payload")["id"], first + 1);

  // The first hide is due 3220 ms after the first preview, the second 1 s later.
  host.shell->advance(std::chrono::milliseconds(2220));
  // Trace: the previews run at 0 ms and 1000 ms. Advancing 2220 ms reaches 3220, where the first
  // hide is due, and the window stays shown. At 4219 it is still shown, and at 4220 the second
  // preview's hide closes it.
  EXPECT_TRUE(toast_visible());
  host.shell->advance(std::chrono::milliseconds(999));
  EXPECT_TRUE(toast_visible());
  host.shell->advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(toast_visible());
}

}  // namespace
}  // namespace quivra_desktop_lib::commands
