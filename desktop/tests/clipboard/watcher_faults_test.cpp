// The watcher when the backend fails it: a write or clear the backend could not make, a wipe whose
// clear failed, and a backend that lost its hold on the clipboard.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app_identity.hpp"
#include "clipboard/clipboard_events.hpp"
#include "clipboard/mode2_watcher.hpp"
#include "clipboard/pipeline_fixture.hpp"
#include "ipc_socket/socket_handling.hpp"
#include "tiers/tier_environment.hpp"

namespace quivra_desktop_lib::clipboard {
namespace {

using namespace testing;  // NOLINT(google-build-using-namespace): the fixture's apps and texts
using nlohmann::json;
using platform::simulated::SimulatedDesktop;

constexpr std::string_view kNotOwner = "the display server kept another owner";

std::string failed_line(std::string_view what) {
  return "quivra: the clipboard " + std::string(what) + " failed (" + std::string(kNotOwner) +
         "); trying again on the next tick\n";
}

class WatcherFaults : public PipelineFixture {
 protected:
  WatcherFaults() { platform_->failing_write_message = std::string(kNotOwner); }

  void tick() { watcher_tick(app_, local_); }
  // Runs one tick and returns what it wrote to standard error.
  std::string traced_tick() {
    ::testing::internal::CaptureStderr();
    tick();
    return ::testing::internal::GetCapturedStderr();
  }
  void front(const RunningApp& app) {
    desktop_->set_front_app(app);
    tick();
  }
  void set_mode(state::OperatingMode mode, bool armed) {
    with_state([&](state::InnerState& s) {
      s.operating_mode = mode;
      s.shield_armed = armed;
    });
  }
  std::size_t count_operations(std::string_view part) {
    shell_->drain();
    std::size_t n = 0;
    for (const std::string& op : shell_->operations()) {
      if (op.find(part) != std::string::npos) ++n;
    }
    return n;
  }

  WatcherLocal local_ = watcher_init(app_);
};

// Whatever the answer to a copy, a write or clear the backend fails leaves the copy as it was, says
// so once, and is made on the next tick, which ends where an answer that went through at once
// would have: the same clipboard, sentence and alert, the copy counted once, and the history
// entry the owned record names.
TEST_F(WatcherFaults, AnAnswerTheBackendFailsIsMadeOnTheNextTick) {
  const std::string html = "<p>Pay CH93 0076 2011 6238 5295 7</p>";
  struct Row {
    const char* name;
    RunningApp app;
    std::function<void(SimulatedDesktop&)> copy;
    std::string_view what;
    std::optional<std::string> answered;
    std::string summary;
    std::optional<std::string> alert;
    std::uint64_t runs;
    std::uint64_t blocks;
    bool recorded;  // a history entry, named by the owned record unless cleared
  };
  const std::vector<Row> rows = {
      {"a Safe Twin", kChrome, [](auto& d) { d.copy_text(kT2); }, "write", std::string(kT2Twin),
       "Auto-shielded 2 PII span(s) in 0.00 ms (Safe Twin armed; real copy kept in RAM History)",
       "pii_removed", 1, 0, true},
      {"a fail-closed copy", kStrict,
       [](auto& d) { d.copy_text("Auszug aus dem Strafregister von Hans"); }, "clear", std::nullopt,
       "BLOCKED (Strict Editor) \u00B7 L7 Fail-Closed: Art. 5 lit. c DSG / Art. 47 BankG "
       "sensitive record detected",
       "blocked", 1, 1, true},
      {"an oversized copy", kChrome, [](auto& d) { d.copy_text(std::string(614'400, 'a')); },
       "clear", std::nullopt, "Fail-closed: Mode 2 cleared oversized (>512 KB) clipboard",
       std::nullopt, 0, 1, false},
      {"a screenshot for a chat application", kSlack, [](auto& d) { d.copy_image(); }, "clear",
       std::nullopt, "Fail-closed (Slack) \u00B7 unredacted screenshot cleared", std::nullopt, 0, 1,
       false},
      {"HTML only", kChrome,
       [&](auto& d) {
         d.copy_item({{std::string(platform::kHtmlType), html}});
       },
       "clear", std::nullopt, "Fail-closed: Mode 2 cleared clipboard with no readable text form",
       "blocked", 0, 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    front(row.app);
    const state::ExposureCounters before = counters();
    const std::string summary_before = summary();
    const std::size_t entries = history_ids().size();
    clear_events();

    platform_->failing_writes = 1;
    row.copy(*desktop_);
    const std::int64_t copied = desktop_->change_count();
    EXPECT_EQ(traced_tick(), failed_line(row.what));
    EXPECT_EQ(platform_->failing_writes, 0);
    EXPECT_EQ(desktop_->change_count(), copied);
    EXPECT_EQ(summary(), summary_before);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(counters(), before);

    EXPECT_EQ(traced_tick(), "");
    EXPECT_EQ(clipboard(), row.answered);
    EXPECT_EQ(desktop_->change_count(), copied + 1);
    EXPECT_EQ(summary(), row.summary);
    EXPECT_EQ(payloads(kHistoryUpdatedEvent), std::vector<json>{json(row.summary)});
    const auto shown = toasts();
    ASSERT_EQ(shown.size(), row.alert ? 1u : 0u);
    if (row.alert) {
      EXPECT_EQ(shown[0]["kind"], *row.alert);
    }
    EXPECT_EQ(counters().clipboard_runs, before.clipboard_runs + row.runs);
    EXPECT_EQ(counters().fail_closed_blocks, before.fail_closed_blocks + row.blocks);
    const std::vector<std::string> ids = history_ids();
    ASSERT_EQ(ids.size(), entries + (row.recorded ? 1 : 0));
    if (row.answered) {
      EXPECT_EQ(owned(), (state::OwnedClipboard{ids.front(), copied + 1, false}));
    } else {
      EXPECT_EQ(owned(), std::nullopt);
    }

    // Our answer is ours: the next tick leaves it alone.
    clear_events();
    EXPECT_EQ(traced_tick(), "");
    EXPECT_EQ(desktop_->change_count(), copied + 1);
    EXPECT_TRUE(events().empty());
  }
}

// A backend that keeps failing is tried on every tick but said once; a newer copy meanwhile is
// answered as any copy is.
TEST_F(WatcherFaults, RepeatedFailuresAreSaidOnceAndANewerCopyIsAnswered) {
  front(kChrome);
  platform_->failing_writes = 3;
  desktop_->copy_text(kT2);
  EXPECT_EQ(traced_tick(), failed_line("write"));
  EXPECT_EQ(traced_tick(), "");
  EXPECT_EQ(traced_tick(), "");
  EXPECT_EQ(platform_->failing_writes, 0);
  EXPECT_EQ(clipboard(), kT2);
  // The failures came in a row on one unchanged copy: no program is fighting the watcher.
  EXPECT_FALSE(local_.pace.back_off.has_value());
  EXPECT_EQ(traced_tick(), "");
  EXPECT_EQ(clipboard(), kT2Twin);
  EXPECT_EQ(counters().clipboard_runs, 1u);
  EXPECT_EQ(history_ids(), std::vector<std::string>{"clip-1"});

  platform_->failing_writes = 1;
  desktop_->copy_text("Mail carla.rossi@example.ch");
  EXPECT_EQ(traced_tick(), failed_line("write"));
  desktop_->copy_text("Mail bruno.meier@example.ch");
  EXPECT_EQ(traced_tick(), "");
  EXPECT_EQ(clipboard(), "Mail [EMAIL_2]");
}

// A newer item is no failure: it is kept, nothing is traced, and it is read on the next tick.
TEST_F(WatcherFaults, ANewerItemBeforeTheAnswerIsKeptWithoutATrace) {
  struct Row {
    const char* name;
    RunningApp app;
  };
  for (const Row& row : std::vector<Row>{{"a Safe Twin", kChrome}, {"a clear", kStrict}}) {
    SCOPED_TRACE(row.name);
    front(row.app);
    platform_->before_write = [&] {
      platform_->before_write = nullptr;
      desktop_->copy_text("hello world");
    };
    desktop_->copy_text(kT2);
    EXPECT_EQ(traced_tick(), "");
    EXPECT_EQ(clipboard(), "hello world");
    EXPECT_EQ(local_.failed_write_at, std::nullopt);
    EXPECT_EQ(traced_tick(), "");
    EXPECT_EQ(summary(), "Captured from " + *row.app.name + " (0 span(s) pre-scrubbed in RAM)");
    EXPECT_EQ(clipboard(), "hello world");
  }
}

// The focus step's swap or clear that the backend fails waits for the next tick, as a newer item
// does, and now says so.
TEST_F(WatcherFaults, AFailedFocusSwapIsSaidAndMadeOnTheNextTick) {
  struct Row {
    const char* name;
    RunningApp app;
    std::string_view what;
    std::optional<std::string> answered;
    std::string summary;
  };
  const std::vector<Row> rows = {
      {"real text for a trusted application", kWord, "write", std::string(kT2),
       "Local Workspace Ready (Word) \u00B7 Real unredacted text restored (2 PII item(s))"},
      {"a clear for a fail-closed application", kStrict, "clear", std::nullopt,
       "Outbound Fail-Closed (Strict Editor) \u00B7 cleared sensitive clipboard"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    front(kChrome);
    desktop_->copy_text(kT2);
    tick();
    ASSERT_EQ(clipboard(), kT2Twin);
    const std::string before = summary();
    clear_events();

    platform_->failing_writes = 1;
    desktop_->set_front_app(row.app);
    EXPECT_EQ(traced_tick(), failed_line(row.what));
    EXPECT_EQ(clipboard(), kT2Twin);
    EXPECT_EQ(summary(), before);
    EXPECT_TRUE(events().empty());

    EXPECT_EQ(traced_tick(), "");
    EXPECT_EQ(clipboard(), row.answered);
    EXPECT_EQ(summary(), row.summary);
    EXPECT_EQ(toasts().size(), 1u);
  }
}

// A wipe whose clear of our item the backend fails says so, and the watcher clears the item on its
// next tick in any mode; a newer copy by then is left alone.
TEST_F(WatcherFaults, AWipeWhoseClearFailsLeavesTheRealTextOnlyUntilTheNextTick) {
  const tiers::TierEnvironment socket_tiers = tiers::tier_environment(app_);
  const auto socket_shred = [&] {
    const auto reply = ipc_socket::handle_request_line(
        R"({"op":"shred"})", ipc_socket::SocketServices{*state_, *platform_, socket_tiers});
    EXPECT_EQ(json::parse(reply.view())["ok"], true);
  };
  const auto expiry = [&] {
    clock_->advance(quivra_core::vault::kVaultTtl);
    tick();
  };
  struct Row {
    const char* name;
    std::function<void()> wipe;
    state::OperatingMode mode;
    bool armed;
    bool newer_copy = false;
  };
  const std::vector<Row> rows = {
      {"a shred in Mode 2", socket_shred, state::OperatingMode::clipboard_manager, true},
      {"a shred, the shield paused", socket_shred, state::OperatingMode::clipboard_manager, false},
      {"a shred in shortcut mode", socket_shred, state::OperatingMode::shortcut, true},
      {"the vault's expiry", expiry, state::OperatingMode::clipboard_manager, true},
      {"a shred, then a newer copy", socket_shred, state::OperatingMode::clipboard_manager, true,
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    set_mode(state::OperatingMode::clipboard_manager, true);
    with_state([&](state::InnerState& s) { s.vault = quivra_core::vault::SessionVault(clock_); });
    front(kChrome);
    desktop_->copy_text(kT2);
    tick();
    front(kWord);
    ASSERT_EQ(clipboard(), kT2);
    const std::int64_t ours = desktop_->change_count();
    set_mode(row.mode, row.armed);

    platform_->failing_writes = 1;
    ::testing::internal::CaptureStderr();
    row.wipe();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "quivra: taking our item off the clipboard failed (" + std::string(kNotOwner) +
                  "); trying again on the next tick\n");
    EXPECT_EQ(clipboard(), kT2);
    EXPECT_EQ(with_state([](state::InnerState& s) { return s.unreleased_count; }), ours);
    if (row.newer_copy) desktop_->copy_text("hello world");

    EXPECT_EQ(traced_tick(), "");
    EXPECT_EQ(clipboard(),
              row.newer_copy ? std::optional<std::string>("hello world") : std::nullopt);
    EXPECT_EQ(with_state([](state::InnerState& s) { return s.unreleased_count; }), std::nullopt);
    const std::int64_t after = desktop_->change_count();
    tick();
    EXPECT_EQ(desktop_->change_count(), after);
  }
}

// A backend that loses its hold on the clipboard is said once in every mode: the trace, the status
// sentence, an alert and the tray's tooltip; a new reason is said again, and the end of the fault
// once more.
TEST_F(WatcherFaults, ALostClipboardIsSaidOnceAndSoIsItsReturn) {
  shell_->post([this] {
    shell::TraySpec spec;
    spec.id = kOwnTrayId;
    spec.tooltip = kOwnTrayTooltip;
    ASSERT_TRUE(shell_->create_tray(std::move(spec)).has_value());
  });
  shell_->drain();
  const auto tooltip = [this] {
    shell_->drain();
    return shell_->tray()->tooltip;
  };
  const std::string destroyed = "the session window was destroyed";
  struct Row {
    const char* name;
    state::OperatingMode mode;
    bool armed;
    bool secure_input;
  };
  const std::vector<Row> rows = {
      {"Mode 2", state::OperatingMode::clipboard_manager, true, false},
      {"the shield paused", state::OperatingMode::clipboard_manager, false, false},
      {"shortcut mode", state::OperatingMode::shortcut, true, false},
      {"companion mode", state::OperatingMode::kel_companion, true, false},
      {"Secure Input", state::OperatingMode::clipboard_manager, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    set_mode(row.mode, row.armed);
    desktop_->set_secure_input(row.secure_input);
    clear_events();

    desktop_->set_clipboard_fault(destroyed);
    const std::string off = "Clipboard protection is off: " + destroyed;
    EXPECT_EQ(traced_tick() + traced_tick() + traced_tick(),
              "quivra: clipboard protection is off: " + destroyed + "\n");
    EXPECT_EQ(summary(), off);
    EXPECT_EQ(payloads(kHistoryUpdatedEvent), std::vector<json>{json(off)});
    const auto shown = toasts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]["kind"], "blocked");
    EXPECT_EQ(shown[0]["title"], "Clipboard Protection Off");
    EXPECT_EQ(shown[0]["subtitle"], off);
    EXPECT_EQ(shown[0]["appName"], "");
    EXPECT_EQ(tooltip(), "Quivra \u2014 Clipboard protection is off: " + destroyed);
    EXPECT_EQ(count_operations("set_tray_tooltip"), 1u);

    const std::string refused = "the X server refused a new window";
    desktop_->set_clipboard_fault(refused);
    EXPECT_EQ(traced_tick() + traced_tick(),
              "quivra: clipboard protection is off: " + refused + "\n");
    EXPECT_EQ(summary(), "Clipboard protection is off: " + refused);
    EXPECT_EQ(toasts().size(), 2u);
    EXPECT_EQ(tooltip(), "Quivra \u2014 Clipboard protection is off: " + refused);

    clear_events();
    desktop_->set_clipboard_fault(std::nullopt);
    EXPECT_EQ(traced_tick() + traced_tick(), "quivra: clipboard protection is back\n");
    EXPECT_EQ(summary(), "Clipboard protection is back");
    EXPECT_EQ(payloads(kHistoryUpdatedEvent),
              std::vector<json>{json("Clipboard protection is back")});
    EXPECT_TRUE(toasts().empty());
    EXPECT_EQ(tooltip(), kOwnTrayTooltip);
    EXPECT_EQ(count_operations("set_tray_tooltip"), 1u);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::clipboard
