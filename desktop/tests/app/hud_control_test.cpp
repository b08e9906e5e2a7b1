// Row tables name only the fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "app/hud_control.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/running_app.hpp"
#include "app_identity.hpp"
#include "history/test_support.hpp"
#include "history/wall_clock.hpp"
#include "quivra_core/vault.hpp"

namespace quivra_desktop_lib::app {
namespace {

using history::HistoryKind;
using history::testing::make_entry;
using shell::headless::EmittedEvent;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::RunningApp;

// FrontmostApp values used as HUD targets: a plain application, an assistant, and the local chat
// that the rows below expect to be treated as a trusted local target.
const platform::FrontmostApp kNotes{"com.apple.Notes", "Notes", "macos", std::nullopt};
const platform::FrontmostApp kAssistant{"com.openai.chat", "ChatGPT", "macos", std::nullopt};
const platform::FrontmostApp kLocalChat{std::string(kVeskaLocalChatBundleId), "Veska Chat", "macos",
                                        std::nullopt};

// Seconds on the test's controllable clock, so the ages below are exact.
std::uint64_t now(RunningApp& running) {
  return history::now_unix_sec(*running.clock);
}

// Stores a HUD target as if the HUD had opened age seconds ago; age 0 makes it fresh.
void capture(RunningApp& running, const platform::FrontmostApp& target, std::uint64_t age = 0) {
  const auto guard = running.state_guard();
  guard->hud_target = target;
  guard->hud_opened_at = now(running) - age;
}

TEST(QuickPasteToggle, OpensClosesAndCapturesTheTarget) {
  struct Row {
    std::string name;
    bool hud_exists = true;
    bool hud_visible = false;
    std::optional<platform::RunningApp> front;
    std::vector<std::string> operations;
    std::vector<EmittedEvent> events;
    std::optional<platform::FrontmostApp> target;
    // How many times the frontmost application should be read during the command.
    int front_reads = 1;
  };
  // Without a hud window the command opens the main window on the history view; a visible hud is
  // only hidden; otherwise the hud is centred, shown and focused, and the front application
  // becomes the target unless it is this application.
  const std::vector<Row> rows = {
      {"no hud window",
       false,
       false,
       std::nullopt,
       {"main unminimize", "main show", "main set_focus"},
       {{"quivra://open-view", "\"history\""}},
       std::nullopt,
       0},
      {"visible hud",
       true,
       true,
       platform::RunningApp{"com.apple.Notes", "Notes"},
       {"hud hide"},
       {},
       std::nullopt,
       0},
      {"this application in front",
       true,
       false,
       platform::RunningApp{std::string(kOwnBundleIdentifier), "Quivra"},
       {"hud center", "hud show", "hud set_focus"},
       {{"quivra://hud-opened", "null"}},
       std::nullopt,
       1},
      {"another application in front",
       true,
       false,
       platform::RunningApp{"com.apple.Notes", "Notes"},
       {"hud center", "hud show", "hud set_focus"},
       {{"quivra://hud-opened", "null"}},
       kNotes,
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RunningApp running;
    if (!row.hud_exists) running.shell->remove_window("hud");
    if (row.hud_visible) running.shell->show("hud");
    running.desktop->set_front_app(row.front);
    // A stale target is captured first, so each row also shows whether the command replaces or
    // clears it.
    capture(running, kLocalChat);
    running.shell->drain();
    // Drained and cleared so the setup's own operations do not appear in the expected log.
    running.shell->clear_logs();
    int front_reads = 0;
    // Counts front-app reads; the hiding and main-window rows expect none.
    running.platform->before_front_app = [&] { ++front_reads; };

    ASSERT_TRUE(running.invoke("open_quick_paste_hud").ok);
    running.shell->drain();
    // Unset after the call so the hook no longer refers to the loop's local counter.
    running.platform->before_front_app = nullptr;
    EXPECT_EQ(running.shell->operations(), row.operations);
    EXPECT_EQ(running.shell->events(), row.events);
    EXPECT_EQ(front_reads, row.front_reads);
    if (row.hud_exists) {
      const auto guard = running.state_guard();
      EXPECT_EQ(guard->hud_target, row.target);
      // hud_opened_at is set exactly when a target is, and then to the current clock second.
      EXPECT_EQ(guard->hud_opened_at.has_value(), row.target.has_value());
      if (row.target) {
        EXPECT_EQ(guard->hud_opened_at, now(running));
      }
    }
  }
}

TEST(QuickPasteContext, TargetIsUsedForSixtySecondsThenFallsBack) {
  // macOS texts with os forced to "linux", so the fallback target's os can be told apart from the
  // captured target's "macos".
  platform::DisplayTexts texts = platform::simulated::SimulatedDesktop::macos_display_texts();
  texts.os = "linux";
  RunningApp running({.texts = texts});
  // A target 60 seconds old is still used; at 61 the context falls back to "External App" with an
  // empty identifier.
  const std::vector<std::pair<std::uint64_t, std::string>> rows = {{60, "Notes"},
                                                                   {61, "External App"}};
  for (const auto& [age, name] : rows) {
    SCOPED_TRACE(age);
    // The same running app serves both rows; each capture overwrites the target and its opening
    // time.
    capture(running, kNotes, age);
    const auto context = nlohmann::json::parse(running.invoke("get_hud_context").json);
    EXPECT_EQ(context["targetApp"]["name"], name);
    if (age > 60) {
      EXPECT_EQ(context["targetApp"]["identifier"], "");
      EXPECT_EQ(context["targetApp"]["os"], "linux");
    }
  }
}

TEST(QuickPasteContext, ReportsRouteTrustAndLiveHistory) {
  enum class Vault { live, shredded, expired };
  struct Row {
    std::string name;
    state::PolicyMode policy;
    std::optional<platform::FrontmostApp> target;
    Vault vault = Vault::live;
    std::string route;
    bool trusted = false;
    std::vector<std::string> ids;
  };
  // A trusted local target routes as passthrough; with no target the route is named after the
  // policy mode.
  const std::vector<Row> rows = {
      {"trusted local target",
       state::PolicyMode::pseudonymise,
       kLocalChat,
       Vault::live,
       "passthrough",
       true,
       {"clip-new"}},
      {"fallback under pseudonymise",
       state::PolicyMode::pseudonymise,
       std::nullopt,
       Vault::live,
       "pseudonymise",
       false,
       {"clip-new"}},
      {"fallback under fail-closed",
       state::PolicyMode::fail_closed,
       std::nullopt,
       Vault::live,
       "fail_closed",
       false,
       {"clip-new"}},
      {"expired vault empties the history",
       state::PolicyMode::pseudonymise,
       std::nullopt,
       Vault::expired,
       "pseudonymise",
       false,
       {}},
      // The shred wiped the history; what is there now was copied since with nothing to hide.
      {"a shredded vault keeps what was copied since",
       state::PolicyMode::pseudonymise,
       std::nullopt,
       Vault::shredded,
       "pseudonymise",
       false,
       {"clip-new"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RunningApp running;
    // Advancing by the vault's lifetime expires it before any entries are added.
    if (row.vault == Vault::expired) running.clock->advance(quivra_core::vault::kVaultTtl);
    {
      const auto guard = running.state_guard();
      guard->policy_mode = row.policy;
      guard->history.push_back(
          make_entry("clip-new", "a", "a", HistoryKind::clean, now(running) - 1799));
      guard->history.push_back(
          make_entry("clip-old", "b", "b", HistoryKind::clean, now(running) - 1800));
      // Owning the clipboard lets the test check that only the expired vault drops this ownership.
      guard->owned_clipboard = state::OwnedClipboard{"clip-new", 3, true};
      if (row.vault == Vault::shredded) guard->vault.crypto_shred();
    }
    if (row.target) capture(running, *row.target);
    const auto context = nlohmann::json::parse(running.invoke("get_hud_context").json);
    EXPECT_EQ(context["targetRoute"], row.route);
    EXPECT_EQ(context["targetTrustedLocal"], row.trusted);
    std::vector<std::string> ids;
    for (const auto& entry : context["history"]) ids.push_back(entry["id"]);
    EXPECT_EQ(ids, row.ids);
    EXPECT_EQ(running.state_guard()->owned_clipboard.has_value(), row.vault != Vault::expired);
  }
}

// One paste case; the defaults describe a scrubbed entry with one span, a HUD with no target under
// pseudonymise, and an expected failure that leaves the clipboard untouched.
struct PasteRow {
  std::string name;
  state::PolicyMode policy = state::PolicyMode::pseudonymise;
  std::optional<platform::FrontmostApp> target;
  HistoryKind kind = HistoryKind::scrubbed;
  std::string safe_twin = "Hi [PERSON_1]";
  std::string real_text = "Hi Ada";
  std::uint64_t spans = 1;
  std::string id = "clip-1";
  bool force_safe_twin = false;
  bool shred_vault = false;
  // Expected.
  bool ok = false;
  std::string reply;
  std::uint64_t fail_closed_blocks = 0;
  std::optional<std::string> clipboard;  // what we wrote; none: untouched
};

TEST(QuickPastePaste, DecidesWhatToArm) {
  // Covers the refusals (vault gone, unknown id, blocked entry, a scrubbed entry under
  // fail-closed) and which text is armed: the real text only for a trusted target with non-empty
  // real text and no forced safe twin, otherwise the safe twin.
  const std::vector<PasteRow> rows = {
      {.name = "vault gone",
       .shred_vault = true,
       .reply = "RAM SessionVault expired or shredded (HTTP 410 Gone)."},
      {.name = "unknown id",
       .id = "clip-9",
       .reply = "History item not found, expired, or already shredded."},
      {.name = "blocked entry",
       .kind = HistoryKind::blocked,
       .reply = "Blocked entry cannot be pasted (Layer-7 Fail-Closed policy).",
       .fail_closed_blocks = 1},
      {.name = "fail-closed route, scrubbed entry",
       .policy = state::PolicyMode::fail_closed,
       .reply = "Blocked paste into External App (Fail-Closed policy active).",
       .fail_closed_blocks = 1},
      {.name = "fail-closed route, clean entry",
       .policy = state::PolicyMode::fail_closed,
       .kind = HistoryKind::clean,
       .safe_twin = "see you at noon",
       .real_text = "see you at noon",
       .spans = 0,
       .ok = true,
       .reply = "Armed Safe Twin for External App (⌘V / Ctrl+V to paste)",
       .clipboard = "see you at noon"},
      {.name = "trusted target",
       .target = kLocalChat,
       .ok = true,
       .reply = "Armed Enriched Real Data for Veska Chat (⌘V / Ctrl+V to paste)",
       .clipboard = "Hi Ada"},
      {.name = "trusted target, forced safe twin",
       .target = kLocalChat,
       .force_safe_twin = true,
       .ok = true,
       .reply = "Armed Safe Twin for Veska Chat (⌘V / Ctrl+V to paste)",
       .clipboard = "Hi [PERSON_1]"},
      {.name = "trusted target, empty real text",
       .target = kLocalChat,
       .real_text = "",
       .ok = true,
       .reply = "Armed Safe Twin for Veska Chat (⌘V / Ctrl+V to paste)",
       .clipboard = "Hi [PERSON_1]"},
      {.name = "assistant target",
       .target = kAssistant,
       .ok = true,
       .reply = "Armed Safe Twin for ChatGPT (⌘V / Ctrl+V to paste)",
       .clipboard = "Hi [PERSON_1]"},
  };
  for (const PasteRow& row : rows) {
    SCOPED_TRACE(row.name);
    RunningApp running;
    {
      const auto guard = running.state_guard();
      guard->policy_mode = row.policy;
      auto entry = make_entry("clip-1", row.safe_twin, row.real_text, row.kind, now(running));
      entry.span_count = row.spans;
      guard->history.push_back(std::move(entry));
      if (row.shred_vault) guard->vault.crypto_shred();
    }
    if (row.target) capture(running, *row.target);
    // The HUD is shown and the logs cleared first, so the checks see whether the paste hid it and
    // which events it emitted.
    running.shell->show("hud");
    running.shell->drain();
    running.shell->clear_logs();
    // Clipboard change count before the call; a refused paste must leave it unchanged.
    const std::int64_t count_before = running.desktop->change_count();

    // The arguments as the front end sends them: the entry id and whether to force the safe twin.
    const nlohmann::json args = {{"id", row.id}, {"forceSafeTwin", row.force_safe_twin}};
    const shell::CommandOutcome outcome = running.invoke("hud_paste_entry", args.dump());
    running.shell->drain();
    EXPECT_EQ(outcome.ok, row.ok);
    EXPECT_EQ(nlohmann::json::parse(outcome.json), row.reply);

    const auto guard = running.state_guard();
    EXPECT_EQ(guard->counters.fail_closed_blocks, row.fail_closed_blocks);
    EXPECT_EQ(running.desktop->value_of(platform::kPlainTextType), row.clipboard);
    const auto hud = running.shell->window("hud");
    if (row.ok) {
      const std::int64_t count = running.desktop->change_count();
      // After an armed paste the app records the clipboard change count of its own write.
      EXPECT_EQ(guard->own_write_change_count, count);
      EXPECT_EQ(guard->owned_clipboard,
                (state::OwnedClipboard{"clip-1", count, !row.reply.starts_with("Armed Enriched")}));
      EXPECT_EQ(guard->last_event_summary, row.reply);
      // A successful paste forgets the target and hides the HUD, emitting one history-updated
      // event whose payload is the reply text as JSON.
      EXPECT_EQ(guard->hud_target, std::nullopt);
      EXPECT_THAT(
          running.shell->events(),
          ElementsAre(EmittedEvent{"quivra://history-updated", nlohmann::json(row.reply).dump()}));
      EXPECT_FALSE(hud->visible);
    } else {
      EXPECT_EQ(running.desktop->change_count(), count_before);
      // A refused paste keeps whatever target was captured and leaves the HUD open.
      EXPECT_EQ(guard->hud_target.has_value(), row.target.has_value());
      EXPECT_THAT(running.shell->events(), IsEmpty());
      EXPECT_TRUE(hud->visible);
    }
  }
}

TEST(QuickPastePaste, FailedWriteKeepsTargetAndWindow) {
  RunningApp running;
  {
    const auto guard = running.state_guard();
    guard->history.push_back(
        make_entry("clip-1", "Hi [PERSON_1]", "Hi Ada", HistoryKind::scrubbed, now(running)));
  }
  capture(running, kNotes);
  running.shell->show("hud");
  // Makes the simulated clipboard write fail with this message, which the command returns as its
  // error.
  running.platform->write_failure = "backend refused";
  const shell::CommandOutcome outcome =
      running.invoke("hud_paste_entry", R"({"id":"clip-1","forceSafeTwin":false})");
  running.shell->drain();
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(nlohmann::json::parse(outcome.json), "backend refused");
  const auto guard = running.state_guard();
  EXPECT_EQ(guard->hud_target, kNotes);
  // No ownership is recorded when nothing was written.
  EXPECT_EQ(guard->owned_clipboard, std::nullopt);
  EXPECT_TRUE(running.shell->window("hud")->visible);
}

TEST(QuickPasteHide, CommandForgetsTargetAndHides) {
  RunningApp running;
  capture(running, kNotes);
  running.shell->show("hud");
  // Hiding clears both the target and its opening time.
  ASSERT_TRUE(running.invoke("hide_quick_paste_hud").ok);
  running.shell->drain();
  EXPECT_EQ(running.state_guard()->hud_target, std::nullopt);
  EXPECT_EQ(running.state_guard()->hud_opened_at, std::nullopt);
  EXPECT_FALSE(running.shell->window("hud")->visible);
}

}  // namespace
}  // namespace quivra_desktop_lib::app
