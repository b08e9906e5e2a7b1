#include "clipboard/mode2_watcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app_identity.hpp"
#include "clipboard/clipboard_events.hpp"
#include "clipboard/pipeline_fixture.hpp"
#include "commands/text_commands.hpp"
#include "ipc_socket/socket_handling.hpp"
#include "tiers/tier_environment.hpp"

namespace quivra_desktop_lib::clipboard {
namespace {

using namespace testing;  // NOLINT(google-build-using-namespace): the fixture's apps and texts
using nlohmann::json;

class Mode2Watcher : public PipelineFixture {
 protected:
  void tick() { watcher_tick(app_, local_); }
  // `app` comes to the front and the watcher sees it.
  void front(const RunningApp& app) {
    desktop_->set_front_app(app);
    tick();
  }
  // `app` is in front for a tick, then copies `text`, and the watcher sees the copy.
  void copy_in(const RunningApp& app, std::string_view text) {
    front(app);
    desktop_->copy_text(text);
    tick();
  }
  std::uint64_t next_clip_id() {
    return with_state([](state::InnerState& s) { return s.next_clip_id; });
  }

  WatcherLocal local_ = watcher_init(app_);
};

TEST_F(Mode2Watcher, CopyInABrowserPutsTheSafeTwinOnTheClipboard) {
  copy_in(kChrome, kT2);

  EXPECT_EQ(clipboard(), kT2Twin);
  EXPECT_EQ(markers(), kOwnTransientMarkers);
  EXPECT_EQ(history_ids(), std::vector<std::string>{"clip-1"});
  with_state([](state::InnerState& s) {
    EXPECT_EQ(s.history.front().kind, history::HistoryKind::scrubbed);
    EXPECT_EQ(s.history.front().detected_kinds, std::vector<std::string>{"EMAIL"});
    EXPECT_EQ(s.history.front().real_text, kT2);
    EXPECT_EQ(s.counters.clipboard_runs, 1u);
    EXPECT_EQ(s.counters.total_spans_scrubbed, 2u);
  });
  const std::string sentence =
      "Auto-shielded 2 PII span(s) in 0.00 ms (Safe Twin armed; real copy kept in RAM History)";
  EXPECT_EQ(summary(), sentence);
  EXPECT_EQ(owned(), (state::OwnedClipboard{"clip-1", desktop_->change_count(), false}));
  const auto emitted = events();
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(emitted[0], "quivra://history-updated " + json(sentence).dump());
  EXPECT_EQ(json::parse(emitted[1].substr(emitted[1].find(' ') + 1)),
            json::parse(R"({"id":1,"kind":"pii_removed","title":"PII Removed","subtitle":)" +
                        json(sentence).dump() +
                        R"(,"appName":"Chrome","tokenCount":2,"byteDelta":-26,)"
                        R"("safePreview":"Contact [EMAIL_1] or [EMAIL_2] today",)"
                        R"("style":"lightbox","position":"center","durationMs":3000})"));
  EXPECT_TRUE(emitted[1].starts_with("quivra://toast-show "));

  clear_events();
  const std::int64_t count = desktop_->change_count();
  tick();
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(desktop_->change_count(), count);
}

TEST_F(Mode2Watcher, FocusSwitchesSwapTheOwnedItem) {
  copy_in(kWord, kT2);
  EXPECT_EQ(clipboard(), kT2);
  EXPECT_TRUE(markers().empty());
  EXPECT_EQ(summary(), "Captured from Word (2 span(s) pre-scrubbed in RAM)");
  EXPECT_TRUE(toasts().empty());

  struct Step {
    RunningApp app;
    std::optional<std::string_view> clipboard;
    std::string summary;
    std::string toast_kind;
    int token_count;
    bool preview;
  };
  const std::vector<Step> steps = {
      {kChrome, kT2Twin, "Outbound Guard (Chrome) \u00B7 Safe Twin armed (2 PII item(s) protected)",
       "pii_removed", 2, true},
      {kWord, kT2,
       "Local Workspace Ready (Word) \u00B7 Real unredacted text restored (2 PII item(s))",
       "pii_restored", 2, false},
      {kStrict, std::nullopt,
       "Outbound Fail-Closed (Strict Editor) \u00B7 cleared sensitive clipboard", "blocked", 0,
       false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(*step.app.name);
    clear_events();
    front(step.app);
    EXPECT_EQ(clipboard(), step.clipboard);
    EXPECT_EQ(summary(), step.summary);
    const auto shown = toasts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]["kind"], step.toast_kind);
    EXPECT_EQ(shown[0]["tokenCount"], step.token_count);
    EXPECT_EQ(shown[0]["byteDelta"], 0);
    EXPECT_EQ(shown[0]["appName"], *step.app.name);
    EXPECT_EQ(shown[0]["safePreview"].is_null(), !step.preview);
  }
  EXPECT_EQ(owned(), std::nullopt);
  EXPECT_EQ(counters().fail_closed_blocks, 1u);
}

TEST_F(Mode2Watcher, ClearsOversizedItemsAndUnmaskedScreenshots) {
  struct Row {
    const char* name;
    RunningApp app;
    std::function<void(platform::simulated::SimulatedDesktop&)> copy;
    bool cleared;
    std::optional<std::string> summary;
  };
  const std::vector<Row> rows = {
      {"600 KB of text", kChrome, [](auto& d) { d.copy_text(std::string(614'400, 'a')); }, true,
       "Fail-closed: Mode 2 cleared oversized (>512 KB) clipboard"},
      {"a screenshot for a chat application", kSlack, [](auto& d) { d.copy_image(); }, true,
       "Fail-closed (Slack) \u00B7 unredacted screenshot cleared"},
      {"a screenshot for a browser", kChrome, [](auto& d) { d.copy_image(); }, false, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    front(row.app);
    with_state([](state::InnerState& s) {
      s.owned_clipboard = state::OwnedClipboard{"x", 0, false};
    });
    const std::string before = summary();
    const std::uint64_t blocks = counters().fail_closed_blocks;
    clear_events();

    row.copy(*desktop_);
    tick();

    EXPECT_EQ(desktop_->item_types()->empty(), row.cleared);
    EXPECT_EQ(owned(), std::nullopt);
    EXPECT_EQ(counters().fail_closed_blocks, blocks + (row.cleared ? 1 : 0));
    EXPECT_EQ(summary(), row.summary.value_or(before));
    EXPECT_TRUE(toasts().empty());
    EXPECT_TRUE(history_ids().empty());
  }
}

// Text we could not read as plain text cannot be scrubbed: offered only as a markup, in a plain
// form that handed nothing over, or by an owner that would not list its types and handed over no
// text that is not blank. It goes unless the route lets all through. An image or a file list
// beside it is handled as that; blank plain text, alone or beside a markup, is declined as any
// blank copy is.
TEST_F(Mode2Watcher, ClearsTextItCannotReadUnlessPassedThrough) {
  using Values = std::vector<platform::simulated::SimulatedDesktop::TypedValue>;
  const std::string html = "<p>Pay CH93 0076 2011 6238 5295 7</p>";
  const std::string plain(platform::kPlainTextType);
  const std::string unlisted(platform::kUnlistedTypesType);
  const std::string sentence = "Fail-closed: Mode 2 cleared clipboard with no readable text form";
  struct Row {
    const char* name;
    RunningApp app;
    Values item;
    bool cleared;
    // The owner lists its plain text but hands none over.
    bool refuses_text = false;
    // Declined by the copy decision, which leaves the record alone: its count no longer matches.
    bool keeps_record = false;
  };
  const std::vector<Row> rows = {
      {"HTML for a browser", kChrome, {{std::string(platform::kHtmlType), html}}, true},
      {"RTF for a chat application",
       kSlack,
       {{std::string(platform::kRtfType), "{\\rtf1 x}"}},
       true},
      {"HTML for a fail-closed editor", kStrict, {{std::string(platform::kHtmlType), html}}, true},
      {"another MIME text type",
       kChrome,
       {{"text/x-moz-url", "https://example.ch/?iban=CH93"}},
       true},
      {"XHTML alone", kChrome, {{"application/xhtml+xml", html}}, true},
      {"JSON alone",
       kChrome,
       {{"application/json", R"({"iban":"CH93 0076 2011 6238 5295 7"})"}},
       true},
      {"plain text listed but not handed over", kChrome, {{plain, std::string(kT2)}}, true, true},
      // An empty spreadsheet cell, its HTML table holding more.
      {"blank plain text beside HTML",
       kChrome,
       {{plain, "\n"}, {std::string(platform::kHtmlType), html}},
       false,
       false,
       true},
      {"empty plain text beside HTML",
       kChrome,
       {{plain, ""}, {std::string(platform::kHtmlType), html}},
       false},
      {"blank plain text alone", kChrome, {{plain, " \n\t"}}, false, false, true},
      {"types unlisted and no text handed over", kChrome, {{unlisted, ""}}, true},
      {"types unlisted and only blank text", kChrome, {{unlisted, ""}, {plain, " \n"}}, true},
      {"types unlisted beside an image",
       kChrome,
       {{unlisted, ""}, {std::string(platform::kPngType), "\x89PNG"}},
       true},
      {"types unlisted for a trusted application", kWord, {{unlisted, ""}}, false},
      {"types unlisted by a password manager", kPasswordManager, {{unlisted, ""}}, false},
      {"plain text not handed over beside an image",
       kChrome,
       {{plain, std::string(kT2)}, {std::string(platform::kPngType), "\x89PNG"}},
       false,
       true},
      {"plain text not handed over beside a file list",
       kChrome,
       {{plain, std::string(kT2)}, {std::string(platform::kFileUrlType), "file:///tmp/a"}},
       false,
       true},
      {"plain text not handed over to a trusted application",
       kWord,
       {{plain, std::string(kT2)}},
       false,
       true},
      {"plain text not handed over by a password manager",
       kPasswordManager,
       {{plain, std::string(kT2)}},
       false,
       true},
      {"HTML for a trusted application", kWord, {{std::string(platform::kHtmlType), html}}, false},
      {"HTML from a password manager",
       kPasswordManager,
       {{std::string(platform::kHtmlType), html}},
       false},
      {"HTML beside an image",
       kChrome,
       {{std::string(platform::kHtmlType), html}, {std::string(platform::kPngType), "\x89PNG"}},
       false},
      {"HTML beside a file list",
       kChrome,
       {{std::string(platform::kHtmlType), html},
        {std::string(platform::kFileUrlType), "file:///tmp/a"}},
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    front(row.app);
    with_state([](state::InnerState& s) {
      s.owned_clipboard = state::OwnedClipboard{"x", 0, false};
    });
    const std::string before = summary();
    const std::uint64_t blocks = counters().fail_closed_blocks;
    clear_events();

    platform_->refuses_text = row.refuses_text;
    const std::int64_t copied = desktop_->copy_item(row.item);
    tick();
    platform_->refuses_text = false;

    EXPECT_EQ(owned().has_value(), row.keeps_record);
    EXPECT_TRUE(history_ids().empty());
    if (!row.cleared) {
      EXPECT_EQ(desktop_->change_count(), copied);
      EXPECT_EQ(counters().fail_closed_blocks, blocks);
      EXPECT_EQ(summary(), before);
      EXPECT_TRUE(toasts().empty());
      continue;
    }
    EXPECT_TRUE(desktop_->item_types()->empty());
    EXPECT_EQ(counters().fail_closed_blocks, blocks + 1);
    EXPECT_EQ(summary(), sentence);
    EXPECT_EQ(payloads(kHistoryUpdatedEvent), std::vector<json>{json(sentence)});
    const auto shown = toasts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]["kind"], "blocked");
    EXPECT_EQ(shown[0]["title"], "Clipboard Blocked");
    EXPECT_EQ(shown[0]["subtitle"], sentence);
    EXPECT_EQ(shown[0]["appName"], row.app.name);
    EXPECT_EQ(shown[0]["tokenCount"], 0);
    EXPECT_EQ(shown[0]["byteDelta"], 0);
    EXPECT_TRUE(shown[0]["safePreview"].is_null());
    // The cleared item is ours: the next tick leaves it alone.
    clear_events();
    tick();
    EXPECT_TRUE(events().empty());
  }
}

// A newer copy that arrives before the clear is kept and read on the next tick.
TEST_F(Mode2Watcher, UnreadableTextReplacedBeforeTheClearKeepsTheNewerCopy) {
  front(kChrome);
  desktop_->copy_item({{std::string(platform::kHtmlType), "<p>x</p>"}});
  platform_->before_write = [&] {
    platform_->before_write = nullptr;
    desktop_->copy_text(kT2);
  };
  const std::uint64_t blocks = counters().fail_closed_blocks;
  tick();
  EXPECT_EQ(clipboard(), kT2);
  EXPECT_EQ(counters().fail_closed_blocks, blocks);
  EXPECT_TRUE(toasts().empty());
  tick();
  EXPECT_EQ(clipboard(), kT2Twin);
}

TEST_F(Mode2Watcher, LeavesPasswordsAndSecureInputAlone) {
  copy_in(kPasswordManager, kT2);
  EXPECT_EQ(clipboard(), kT2);
  EXPECT_TRUE(history_ids().empty());
  EXPECT_EQ(next_clip_id(), 2u);
  EXPECT_TRUE(events().empty());

  with_state([](state::InnerState& s) {
    s.owned_clipboard = state::OwnedClipboard{"x", 0, false};
  });
  desktop_->copy_item({{std::string(platform::kPlainTextType), "hunter2"},
                       {std::string(platform::kConcealedType), ""}});
  tick();
  EXPECT_EQ(owned(), std::nullopt);
  EXPECT_TRUE(history_ids().empty());

  front(kChrome);
  with_state([](state::InnerState& s) {
    s.owned_clipboard = state::OwnedClipboard{"x", 0, false};
  });
  desktop_->set_secure_input(true);
  tick();
  EXPECT_EQ(owned(), std::nullopt);
  desktop_->copy_text(kT2);
  tick();
  desktop_->set_secure_input(false);
  tick();
  EXPECT_EQ(clipboard(), kT2);
  EXPECT_TRUE(history_ids().empty());

  desktop_->copy_text("Mail anna.keller@example.ch");
  tick();
  EXPECT_EQ(clipboard(), "Mail [EMAIL_1]");
  EXPECT_EQ(history_ids().size(), 1u);
}

TEST_F(Mode2Watcher, AnotherCopyBeforeTheWriteWins) {
  bool once = true;
  platform_->before_write = [&] {
    if (std::exchange(once, false)) desktop_->copy_text("hello world");
  };
  const std::string before = summary();
  copy_in(kChrome, kT2);

  EXPECT_EQ(clipboard(), "hello world");
  EXPECT_EQ(history_ids(), std::vector<std::string>{"clip-1"});
  EXPECT_EQ(summary(), before);
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(owned(), std::nullopt);

  tick();
  EXPECT_EQ(history_ids(), (std::vector<std::string>{"clip-2", "clip-1"}));
  with_state(
      [](state::InnerState& s) { EXPECT_EQ(s.history.front().kind, history::HistoryKind::clean); });
  EXPECT_EQ(summary(), "Captured from Chrome (0 span(s) pre-scrubbed in RAM)");
  EXPECT_EQ(clipboard(), "hello world");
}

// An owner that is slow to hand over its item is asked again on later ticks; one that still has
// not answered 5 s after the change has its item cleared, so the real value cannot stay
// pasteable.
TEST_F(Mode2Watcher, ASlowOwnerIsReadLaterOrClearedAfterFiveSeconds) {
  using SlowOwner = platform::testing::ForwardingDesktop::SlowOwner;
  const std::string cleared_sentence =
      "Fail-closed: Mode 2 cleared unreadable clipboard (owner did not answer)";
  struct Row {
    const char* name;
    SlowOwner late;
    bool answers;  // just before the limit, or never
  };
  const std::vector<Row> rows = {
      {"types listed just in time", SlowOwner::types_late, true},
      {"text handed over just in time", SlowOwner::text_late, true},
      {"types never listed", SlowOwner::types_late, false},
      {"text never handed over", SlowOwner::text_late, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    front(kChrome);
    const state::ExposureCounters before = counters();
    with_state([](state::InnerState& s) {
      s.owned_clipboard = state::OwnedClipboard{"x", 0, false};
    });
    clear_events();

    platform_->slow_owner = row.late;
    desktop_->copy_text(kT2);
    tick();
    clock_->advance(std::chrono::milliseconds(4'999));
    tick();
    EXPECT_EQ(clipboard(), kT2);
    EXPECT_TRUE(events().empty());
    if (row.answers) {
      platform_->slow_owner = SlowOwner::answers;
    } else {
      clock_->advance(std::chrono::milliseconds(1));
    }
    tick();
    platform_->slow_owner = SlowOwner::answers;

    if (row.answers) {
      EXPECT_EQ(clipboard(), kT2Twin);
      EXPECT_EQ(counters().fail_closed_blocks, before.fail_closed_blocks);
      continue;
    }
    EXPECT_TRUE(desktop_->item_types()->empty());
    EXPECT_EQ(owned(), std::nullopt);
    EXPECT_EQ(counters().fail_closed_blocks, before.fail_closed_blocks + 1);
    EXPECT_EQ(counters().clipboard_runs, before.clipboard_runs);
    EXPECT_EQ(summary(), cleared_sentence);
    EXPECT_EQ(payloads(kHistoryUpdatedEvent), std::vector<json>{json(cleared_sentence)});
    const auto shown = toasts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]["kind"], "blocked");
    EXPECT_EQ(shown[0]["title"], "Clipboard Blocked");
    EXPECT_EQ(shown[0]["subtitle"], cleared_sentence);
    EXPECT_EQ(shown[0]["appName"], "Chrome");
    EXPECT_EQ(shown[0]["tokenCount"], 0);
    // The cleared item is ours now: the next tick leaves it alone.
    clear_events();
    tick();
    EXPECT_TRUE(events().empty());
  }
}

// The limit runs from the change it is waiting for: a newer copy starts afresh, and a slow owner
// whose item was replaced is never cleared for it.
TEST_F(Mode2Watcher, ANewerCopyEndsTheWaitForASlowOwner) {
  using SlowOwner = platform::testing::ForwardingDesktop::SlowOwner;
  front(kChrome);
  platform_->slow_owner = SlowOwner::text_late;
  desktop_->copy_text(kT2);
  tick();
  clock_->advance(std::chrono::seconds(4));
  desktop_->copy_text("Mail anna.keller@example.ch");
  tick();
  clock_->advance(std::chrono::seconds(4));
  tick();
  EXPECT_EQ(clipboard(), "Mail anna.keller@example.ch");
  EXPECT_EQ(counters().fail_closed_blocks, 0u);

  platform_->slow_owner = SlowOwner::answers;
  tick();
  EXPECT_EQ(clipboard(), "Mail [EMAIL_1]");
}

// An owner that holds every read as long as the read lets it (a password hint trickling forever):
// each read waits the whole-read bound at most, and the one that meets the 5 s limit ends there,
// so the copy is cleared at 5 s, in that same pass, not a whole read later.
TEST_F(Mode2Watcher, AnOwnerHoldingEveryReadIsClearedAtTheLimit) {
  using std::chrono::milliseconds;
  using SteadyClock = std::chrono::steady_clock;
  front(kChrome);
  const std::chrono::nanoseconds copied_at = clock_->monotonic_now();
  desktop_->copy_text(kT2);
  milliseconds allowed{0};
  SteadyClock::time_point pass_began;
  int reads = 0;
  platform_->slow_owner = platform::testing::ForwardingDesktop::SlowOwner::types_late;
  platform_->before_types = [&](std::optional<platform::ReadDeadline> deadline) {
    ++reads;
    ASSERT_TRUE(deadline.has_value());
    // Taken between the pass's start and now: exactly the time the read allows.
    EXPECT_GE(*deadline - pass_began, allowed);
    EXPECT_LE(*deadline - SteadyClock::now(), allowed);
    clock_->advance(allowed);
  };
  // Each pass: the time the read allows, then whether the copy is still there after it.
  const std::vector<std::pair<milliseconds, bool>> passes = {
      {milliseconds(2'000), true}, {milliseconds(2'000), true}, {milliseconds(600), false}};
  for (const auto& [allows, stays] : passes) {
    SCOPED_TRACE(allows.count());
    allowed = allows;
    pass_began = SteadyClock::now();
    tick();
    EXPECT_EQ(clipboard().has_value(), stays);
    clock_->advance(kWatcherInterval);
  }
  platform_->before_types = nullptr;
  platform_->slow_owner = platform::testing::ForwardingDesktop::SlowOwner::answers;
  EXPECT_EQ(reads, 3);
  EXPECT_EQ(clock_->monotonic_now() - copied_at, kOwnerAnswerLimit + kWatcherInterval);
  EXPECT_EQ(summary(), "Fail-closed: Mode 2 cleared unreadable clipboard (owner did not answer)");
  EXPECT_EQ(counters().fail_closed_blocks, 1u);
}

// An owner that takes the clipboard again whenever it is asked changes it under every read. Its
// copy is as unreadable as a silent owner's: once reads have failed for 5 s, however often the
// count moved meanwhile, a read that meets a change is followed by one read of the copy then
// there, and when that one meets a change too, the clipboard is cleared at the count it has got
// to. Only a read that succeeds starts the wait afresh; a read that times out just after one that
// met a change does not.
class RetakingOwner : public Mode2Watcher {
 protected:
  RetakingOwner() {
    platform_->before_plain_text = [this] {
      ++reads_;
      if (retakes_) retaken_ = desktop_->copy_text(kT2);
    };
    front(kChrome);
  }

  void expect_cleared(const state::ExposureCounters& before) {
    const std::string sentence =
        "Fail-closed: Mode 2 cleared unreadable clipboard (owner did not answer)";
    EXPECT_TRUE(desktop_->item_types()->empty());
    EXPECT_EQ(desktop_->change_count(), retaken_ + 1);
    EXPECT_EQ(local_.last_seen_count, retaken_ + 1);
    EXPECT_EQ(counters().fail_closed_blocks, before.fail_closed_blocks + 1);
    EXPECT_EQ(counters().clipboard_runs, before.clipboard_runs);
    EXPECT_EQ(summary(), sentence);
    const auto shown = toasts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]["kind"], "blocked");
    EXPECT_EQ(shown[0]["subtitle"], sentence);
    EXPECT_EQ(shown[0]["appName"], "Chrome");
  }
  void expect_raw(const state::ExposureCounters& before) {
    EXPECT_EQ(clipboard(), kT2);
    EXPECT_EQ(counters().fail_closed_blocks, before.fail_closed_blocks);
    EXPECT_TRUE(toasts().empty());
  }

  int reads_ = 0;
  bool retakes_ = true;
  std::int64_t retaken_ = 0;
};

TEST_F(RetakingOwner, IsClearedAtTheLatestCountAfterFiveSeconds) {
  const state::ExposureCounters before = counters();
  clear_events();
  desktop_->copy_text(kT2);
  tick();
  clock_->advance(std::chrono::milliseconds(4'999));
  tick();
  expect_raw(before);
  EXPECT_EQ(local_.unread->count, retaken_);

  clock_->advance(std::chrono::milliseconds(1));
  tick();
  EXPECT_EQ(reads_, 4);
  expect_cleared(before);
  // The owner lost the clipboard to our clear and is asked nothing more.
  tick();
  EXPECT_EQ(reads_, 4);
}

TEST_F(RetakingOwner, ASuccessfulReadStartsTheWaitAfresh) {
  desktop_->copy_text(kT2);
  tick();
  clock_->advance(std::chrono::seconds(4));
  retakes_ = false;
  tick();
  EXPECT_EQ(clipboard(), kT2Twin);
  EXPECT_FALSE(local_.unread.has_value());

  const state::ExposureCounters before = counters();
  clear_events();
  retakes_ = true;
  desktop_->copy_text(kT2);
  tick();
  clock_->advance(std::chrono::seconds(4));
  tick();
  expect_raw(before);
  clock_->advance(std::chrono::seconds(1));
  tick();
  expect_cleared(before);
}

TEST_F(RetakingOwner, ATimeOutRightAfterAChangeKeepsTheWait) {
  using SlowOwner = platform::testing::ForwardingDesktop::SlowOwner;
  const state::ExposureCounters before = counters();
  clear_events();
  desktop_->copy_text(kT2);
  tick();
  // Another copy comes before the next try, and its owner does not answer in time.
  retakes_ = false;
  retaken_ = desktop_->copy_text(kT2);
  platform_->slow_owner = SlowOwner::text_late;
  clock_->advance(std::chrono::seconds(5));
  tick();
  expect_cleared(before);
}

TEST_F(Mode2Watcher, ReplyWaitsForATrustedApplication) {
  vault_holds_anna();
  copy_in(kChrome, "Thanks [EMAIL_1] for the note");
  EXPECT_EQ(clipboard(), "Thanks [EMAIL_1] for the note");
  EXPECT_EQ(summary(),
            "Auto-rehydrated 1 token(s) in RAM (switch to Word/VESKA to paste real data)");
  EXPECT_EQ(counters().auto_rehydrated_count, 1u);
  EXPECT_TRUE(toasts().empty());

  front(kWord);
  EXPECT_EQ(clipboard(), "Thanks anna.keller@example.ch for the note");
  EXPECT_EQ(summary(),
            "Local Workspace Ready (Word) \u00B7 Enriched real data armed (1 token(s) restored)");
  const auto shown = toasts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]["kind"], "pii_restored");
  EXPECT_EQ(shown[0]["tokenCount"], 1);
}

TEST_F(Mode2Watcher, ArrivalRehydratesARepliesPlaceholders) {
  struct Row {
    const char* name;
    std::function<void()> setup;
    std::string arrival_summary;
    std::uint64_t restored;
  };
  const std::vector<Row> rows = {
      {"a reply copied outside Mode 2",
       [this] {
         vault_holds_anna();
         with_state(
             [](state::InnerState& s) { s.operating_mode = state::OperatingMode::shortcut; });
         copy_in(kChrome, "Thanks [EMAIL_1] for the note");
         EXPECT_TRUE(history_ids().empty());
       },
       "Auto-rehydrated 1 token(s) for Word (0 LinkCtx withheld)", 1},
      {"a Safe Twin the user locked",
       [this] {
         copy_in(kChrome, kT2);
         with_state([](state::InnerState& s) { s.owned_clipboard->safe_twin_locked = true; });
       },
       "Auto-rehydrated 2 token(s) for Word (0 LinkCtx withheld)", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    with_state(
        [](state::InnerState& s) { s.operating_mode = state::OperatingMode::clipboard_manager; });
    row.setup();
    const std::uint64_t restored_before = counters().auto_rehydrated_count;
    const std::size_t entries_before = history_ids().size();
    clear_events();

    front(kWord);
    const std::string expected =
        row.restored == 1 ? "Thanks anna.keller@example.ch for the note" : std::string(kT2);
    EXPECT_EQ(clipboard(), expected);
    EXPECT_EQ(markers(), kOwnTransientMarkers);
    EXPECT_EQ(summary(), row.arrival_summary);
    EXPECT_EQ(counters().auto_rehydrated_count, restored_before + row.restored);
    const auto ids = history_ids();
    ASSERT_EQ(ids.size(), entries_before + 1);
    with_state([](state::InnerState& s) {
      EXPECT_EQ(s.history.front().source_app, "AI Reply \u2192 Word");
    });
    EXPECT_EQ(owned(), (state::OwnedClipboard{ids.front(), desktop_->change_count(), false}));
    const auto shown = toasts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]["kind"], "pii_restored");
    EXPECT_EQ(shown[0]["tokenCount"], row.restored);
    // Back to a browser for the next row.
    front(kChrome);
    desktop_->clear_by_other_app();
    tick();
  }
}

TEST_F(Mode2Watcher, ReplyPastTheOutputLimitIsLeftAlone) {
  const std::string huge(2048, 'x');
  with_state([&](state::InnerState& s) {
    ASSERT_EQ(s.vault.allocate_or_record(huge, "NOTE", huge, "L1", "test", {}), "[NOTE_1]");
  });
  std::string reply;
  for (int i = 0; i < 600; ++i) reply += "[NOTE_1] ";

  copy_in(kWord, reply);
  EXPECT_EQ(clipboard(), reply);
  EXPECT_EQ(summary(), "Captured from Word (0 span(s) pre-scrubbed in RAM)");
  EXPECT_EQ(counters().auto_rehydrated_count, 0u);
  EXPECT_EQ(counters().linkctx_withheld, 0u);

  with_state([](state::InnerState& s) { s.operating_mode = state::OperatingMode::shortcut; });
  front(kChrome);
  desktop_->copy_text(reply);
  tick();
  front(kWord);
  EXPECT_EQ(clipboard(), reply);
  EXPECT_EQ(history_ids(), std::vector<std::string>{"clip-1"});
  EXPECT_EQ(counters().auto_rehydrated_count, 0u);
}

TEST_F(Mode2Watcher, VaultLifetimeRotatesTheVaultAndClearsOnlyOurItem) {
  struct Row {
    const char* name;
    std::optional<std::string> newer_item;
  };
  for (const Row& row : std::vector<Row>{{"our item", std::nullopt}, {"a newer item", "newer"}}) {
    SCOPED_TRACE(row.name);
    copy_in(kChrome, kT2);
    ASSERT_EQ(clipboard(), kT2Twin);
    if (row.newer_item) desktop_->copy_text(*row.newer_item);
    clock_->advance(std::chrono::seconds(1800));
    clear_events();
    tick();

    EXPECT_EQ(clipboard(), row.newer_item);
    with_state([](state::InnerState& s) {
      EXPECT_FALSE(s.vault.is_shredded());
      EXPECT_TRUE(s.vault.is_empty());
      for (const auto& entry : s.history) EXPECT_NE(entry.real_text, kT2);
    });
    std::size_t purges = 0;
    for (const auto& payload : payloads(kHistoryUpdatedEvent)) {
      if (payload == kExpiredEntriesPurged) ++purges;
    }
    EXPECT_EQ(purges, 1u);
    if (!row.newer_item) {
      EXPECT_TRUE(history_ids().empty());
      EXPECT_EQ(summary(), "30m RAM TTL expired \u00B7 old vault zeroized & fresh vault rotated");
    }
  }
}

TEST_F(Mode2Watcher, OutsideModeTwoAndDisarmed) {
  struct Row {
    const char* name;
    state::OperatingMode mode;
    bool armed;
    bool swaps;
  };
  const std::vector<Row> rows = {
      {"shortcut mode swaps but ignores copies", state::OperatingMode::shortcut, true, true},
      {"companion mode swaps but ignores copies", state::OperatingMode::kel_companion, true, true},
      {"disarmed does neither", state::OperatingMode::clipboard_manager, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    with_state([](state::InnerState& s) {
      s.operating_mode = state::OperatingMode::clipboard_manager;
      s.shield_armed = true;
    });
    copy_in(kChrome, kT2);
    ASSERT_EQ(clipboard(), kT2Twin);
    with_state([&](state::InnerState& s) {
      s.operating_mode = row.mode;
      s.shield_armed = row.armed;
    });
    front(kWord);
    EXPECT_EQ(clipboard(), row.swaps ? kT2 : kT2Twin);

    const std::size_t entries = history_ids().size();
    desktop_->copy_text("Mail bruno.meier@example.ch");
    tick();
    EXPECT_EQ(clipboard(), "Mail bruno.meier@example.ch");
    EXPECT_EQ(history_ids().size(), entries);

    clock_->advance(std::chrono::seconds(1800));
    clear_events();
    tick();
    EXPECT_TRUE(history_ids().empty());
    with_state([](state::InnerState& s) {
      EXPECT_FALSE(s.vault.is_shredded());
      EXPECT_TRUE(s.vault.is_empty());
    });
    EXPECT_EQ(payloads(kHistoryUpdatedEvent), std::vector<json>{json(kExpiredEntriesPurged)});
    front(kChrome);
  }
}

TEST_F(Mode2Watcher, ATickThatThrowsIsRepairedByTheNextLock) {
  front(kChrome);
  vault_holds_anna();
  bool once = true;
  platform_->before_write = [&] {
    if (std::exchange(once, false)) throw std::runtime_error("backend fault");
  };
  desktop_->copy_text(kT2);
  EXPECT_FALSE(watcher_tick_guarded(app_, local_));

  tick();
  EXPECT_EQ(summary(), "Recovered from lock fault \u00B7 RAM vault & history shredded");
  EXPECT_TRUE(history_ids().empty());
  with_state([](state::InnerState& s) { EXPECT_TRUE(s.vault.is_shredded()); });
}

// After a shred, a copy with nothing to hide stays and is recorded as usual; one with findings is
// cleared while it is still the latest copy, wherever it was made.
TEST_F(Mode2Watcher, AfterAShredOnlyCopiesWithFindingsAreCleared) {
  with_state([](state::InnerState& s) { s.shred_all_ram(); });
  struct Row {
    const char* name;
    RunningApp app;
    std::string_view text;
    bool kept;
    // Another application copies this just before our clear.
    std::optional<std::string> newer = std::nullopt;
  };
  const std::vector<Row> rows = {
      {"plain text in a browser", kChrome, "plain note after shred", true},
      {"addresses in a trusted application", kWord, kT2, false},
      {"addresses in a browser", kChrome, kT2, false},
      {"addresses, then a newer copy", kChrome, kT2, false, "hello world"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const state::ExposureCounters before = counters();
    const std::vector<std::string> entries = history_ids();
    front(row.app);
    with_state([](state::InnerState& s) {
      s.owned_clipboard = state::OwnedClipboard{"x", 0, false};
    });
    const std::string summary_before = summary();
    platform_->before_write = [&] {
      if (row.newer) desktop_->copy_text(*row.newer);
    };
    clear_events();
    desktop_->copy_text(row.text);
    tick();
    platform_->before_write = nullptr;

    EXPECT_EQ(counters().clipboard_runs, before.clipboard_runs + 1);
    EXPECT_EQ(counters().fail_closed_blocks, before.fail_closed_blocks + (row.kept ? 0 : 1));
    EXPECT_TRUE(with_state([](state::InnerState& s) { return s.vault.is_shredded(); }));
    if (row.kept) {
      EXPECT_EQ(clipboard(), row.text);
      ASSERT_EQ(history_ids().size(), entries.size() + 1);
      with_state([&](state::InnerState& s) {
        EXPECT_EQ(s.history.front().kind, history::HistoryKind::clean);
        EXPECT_EQ(s.history.front().real_text, row.text);
      });
      EXPECT_EQ(owned(),
                (state::OwnedClipboard{history_ids().front(), desktop_->change_count(), false}));
      EXPECT_EQ(summary(), "Captured from " + *row.app.name + " (0 span(s) pre-scrubbed in RAM)");
      EXPECT_TRUE(toasts().empty());
      continue;
    }
    EXPECT_EQ(history_ids(), entries);
    if (row.newer) {
      EXPECT_EQ(clipboard(), row.newer);
      EXPECT_EQ(summary(), summary_before);
      EXPECT_TRUE(events().empty());
      continue;
    }
    const std::string sentence = "BLOCKED (" + *row.app.name +
                                 ") \u00B7 SessionVault has been cryptographically shredded (HTTP "
                                 "410 Gone)";
    EXPECT_EQ(clipboard(), std::nullopt);
    EXPECT_EQ(owned(), std::nullopt);
    EXPECT_EQ(summary(), sentence);
    EXPECT_EQ(payloads(kHistoryUpdatedEvent), std::vector<json>{json(sentence)});
    const auto shown = toasts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]["kind"], "blocked");
    EXPECT_EQ(shown[0]["title"], "Clipboard Blocked");
    EXPECT_EQ(shown[0]["subtitle"], sentence);
    EXPECT_EQ(shown[0]["tokenCount"], 0);
    EXPECT_EQ(shown[0]["byteDelta"], -static_cast<int>(row.text.size()));
  }
}

// Whoever notices first that the vault's lifetime is over shreds it; the watcher still puts a
// fresh vault in its place and takes our item off the clipboard.
TEST_F(Mode2Watcher, AVaultPastItsLifetimeIsRenewedWhoeverNoticedFirst) {
  const tiers::TierEnvironment socket_tiers = tiers::tier_environment(app_);
  struct Row {
    const char* name;
    std::function<void()> notice;
  };
  const std::vector<Row> rows = {
      {"the socket",
       [&] {
         const auto reply = ipc_socket::handle_request_line(
             R"({"op":"sanitize","text":"Mail bruno.meier@example.ch"})",
             ipc_socket::SocketServices{*state_, *platform_, socket_tiers});
         EXPECT_EQ(json::parse(reply.view())["blocked"], true);
       }},
      {"a workbench scrub",
       [&] {
         const auto reply =
             commands::sanitize_text(app_, support::ArgString("Mail bruno.meier@example.ch"), {});
         ASSERT_TRUE(reply.has_value());
         EXPECT_EQ((*reply)["blocked"], true);
       }},
      {"a rehydration",
       [&] {
         const auto reply = commands::rehydrate_text(app_, support::ArgString("[EMAIL_1]"));
         ASSERT_TRUE(reply.has_value());
         EXPECT_EQ((*reply)["refusedShredded"], true);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    copy_in(kChrome, kT2);
    ASSERT_EQ(clipboard(), kT2Twin);
    clock_->advance(quivra_core::vault::kVaultTtl);
    row.notice();
    with_state([](state::InnerState& s) {
      EXPECT_TRUE(s.vault.is_shredded());
      // Already shredded, so the expiry is not news to the vault itself.
      EXPECT_FALSE(s.vault.expire_ttl_if_needed());
    });
    clear_events();
    tick();

    EXPECT_EQ(clipboard(), std::nullopt);
    EXPECT_TRUE(history_ids().empty());
    EXPECT_EQ(summary(), "30m RAM TTL expired \u00B7 old vault zeroized & fresh vault rotated");
    EXPECT_EQ(payloads(kHistoryUpdatedEvent), std::vector<json>{json(kExpiredEntriesPurged)});
    copy_in(kChrome, kT2);
    EXPECT_EQ(clipboard(), kT2Twin);
  }
}

// A shred by the user lasts until the vault's lifetime would have ended, not for good.
TEST_F(Mode2Watcher, AUserShredLastsUntilTheLifetimeWouldHaveEnded) {
  const tiers::TierEnvironment socket_tiers = tiers::tier_environment(app_);
  clock_->advance(std::chrono::minutes(10));
  const auto reply = ipc_socket::handle_request_line(
      R"({"op":"shred"})", ipc_socket::SocketServices{*state_, *platform_, socket_tiers});
  ASSERT_EQ(json::parse(reply.view())["ok"], true);

  clock_->advance(std::chrono::minutes(19));
  copy_in(kChrome, kT2);
  EXPECT_EQ(clipboard(), std::nullopt);
  EXPECT_TRUE(with_state([](state::InnerState& s) { return s.vault.is_shredded(); }));

  clock_->advance(std::chrono::minutes(1));
  copy_in(kChrome, kT2);
  EXPECT_EQ(clipboard(), kT2Twin);
  with_state([](state::InnerState& s) {
    EXPECT_FALSE(s.vault.is_shredded());
    EXPECT_EQ(s.vault.len(), 2u);
  });
}

// The product's loop: a thread of its own, one per application, that ticks until the exit ends
// it.
TEST(Mode2WatcherThread, TicksOnItsOwnThreadUntilStopped) {
  auto clock = std::make_shared<quivra_core::SimulatedClock>();
  auto shell = std::make_shared<shell::headless::HeadlessShell>(clock);
  auto desktop = std::make_shared<platform::simulated::SimulatedDesktop>();
  auto platform = std::make_shared<platform::testing::ForwardingDesktop>(*desktop);
  std::atomic<int> listeners = 0;
  platform->on_listener = [&listeners](bool set) { listeners += set ? 1 : -1; };
  AppHandle app(shell, platform, clock, Environment::with({}));
  auto state = std::make_shared<state::DesktopState>(clock, app.environment());
  lock_state(*state)->tiers.tier2_gliner_enabled = false;
  app.manage(state);
  desktop->set_front_app(kChrome);

  ASSERT_TRUE(start_mode2_watcher(app).has_value());
  desktop->copy_text("Mail anna.keller@example.ch");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (desktop->value_of(platform::kPlainTextType) != "Mail [EMAIL_1]" &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(desktop->value_of(platform::kPlainTextType), "Mail [EMAIL_1]");
  EXPECT_EQ(start_mode2_watcher(app), std::unexpected(std::string(kRunningMessage)));

  EXPECT_EQ(listeners, 1);
  stop_mode2_watcher(app);
  stop_mode2_watcher(app);
  // Its thread has ended, taking its listener with it.
  EXPECT_EQ(listeners, 0);
}

// A copy is answered when the platform reports it: with the tick an hour away, only the change
// signal can have run the change step. The second copy comes after the watcher's start-up pass,
// so the signal alone must carry it. Each copy comes 200 ms after the last change was read.
TEST_F(Mode2Watcher, ACopyIsScrubbedWithoutWaitingForATick) {
  desktop_->set_front_app(kChrome);
  local_ = watcher_init(app_);
  std::jthread watcher([this](std::stop_token stop) {
    run_mode2_watcher(app_, local_, std::chrono::hours(1), std::move(stop));
  });
  const auto scrubbed = [this](std::string_view copied, std::string_view twin) {
    clock_->advance(kWatcherInterval);
    desktop_->copy_text(copied);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (clipboard() != twin && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return clipboard() == twin;
  };
  EXPECT_TRUE(scrubbed(kT2, kT2Twin));
  EXPECT_TRUE(scrubbed("Mail carla.rossi@example.ch", "Mail [EMAIL_3]"));
  watcher.request_stop();
  watcher.join();

  EXPECT_EQ(history_ids(), (std::vector<std::string>{"clip-2", "clip-1"}));
  ASSERT_TRUE(owned().has_value());
  EXPECT_EQ(owned()->change_count, desktop_->change_count());
}

// A change raised during a read is read again on the tick, not at once: against an owner that
// takes the clipboard again whenever it is asked, each tick reads once and the focus step runs
// after it, where reading on every change would follow read with read and never reach a tick.
TEST_F(RetakingOwner, ItsChangesWaitForTheTick) {
  std::atomic<int> reads = 0;
  std::atomic<int> front_checks = 0;
  platform_->before_plain_text = [&] {
    ++reads;
    desktop_->copy_text(kT2);
  };
  platform_->before_front_app = [&] { ++front_checks; };
  desktop_->copy_text(kT2);
  {
    std::jthread watcher([this](std::stop_token stop) {
      run_mode2_watcher(app_, local_, std::chrono::milliseconds(10), std::move(stop));
    });
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (reads < 20 && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  EXPECT_GE(reads, 20);
  // Only the start-up pass reads without a tick after it.
  EXPECT_LE(reads, front_checks + 1);
  EXPECT_EQ(clipboard(), kT2);
}

// A program that copies again as each copy is answered, a tick's time apart, keeps every change
// pass due and the change signal raised; the ticks still come, each with its focus step (a look at
// the front application beyond the one each answered copy takes), instead of every wake-up going
// to a change pass.
TEST_F(RetakingOwner, ChangesWithoutPauseDoNotHoldOffTheTick) {
  std::atomic<int> reads = 0;
  std::atomic<int> front_checks = 0;
  platform_->before_plain_text = [&] {
    ++reads;
    clock_->advance(kWatcherInterval);
  };
  platform_->before_front_app = [&] {
    ++front_checks;
    desktop_->copy_text(kT2);
  };
  desktop_->copy_text(kT2);
  {
    std::jthread watcher([this](std::stop_token stop) {
      run_mode2_watcher(app_, local_, std::chrono::milliseconds(10), std::move(stop));
    });
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (front_checks - reads < 10 && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  EXPECT_GE(front_checks - reads, 10);
}

// The copy that came during a read waits for the tick, an hour away here; 200 ms after that read,
// a new copy wakes the watcher at once as ever.
TEST_F(RetakingOwner, ACopyAfterTheChangedReadIsReadAtOnce) {
  std::atomic<int> reads = 0;
  platform_->before_plain_text = [&] {
    if (++reads == 1) desktop_->copy_text("hello world");
  };
  desktop_->copy_text(kT2);
  std::jthread watcher([this](std::stop_token stop) {
    run_mode2_watcher(app_, local_, std::chrono::hours(1), std::move(stop));
  });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const auto waited = [&](auto done) {
    while (!done() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  };
  ASSERT_TRUE(waited([&] { return reads >= 1; }));
  // A copy made while that pass was still ending may go with its changes; the next one may not.
  bool scrubbed = false;
  while (!scrubbed && std::chrono::steady_clock::now() < give_up) {
    clock_->advance(kWatcherInterval);
    desktop_->copy_text(kT2);
    const auto retry = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (clipboard() != kT2Twin && std::chrono::steady_clock::now() < retry) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    scrubbed = clipboard() == kT2Twin;
  }
  watcher.request_stop();
  watcher.join();
  EXPECT_TRUE(scrubbed);
  EXPECT_EQ(history_ids(), std::vector<std::string>{"clip-1"});
}

// In a burst of real copies some reads meet the next copy. The reads that succeed between them
// keep the wait for an owner from running out, however long the burst lasts, and the last copy is
// scrubbed.
TEST_F(Mode2Watcher, ABurstOfCopiesIsNotTakenForAnOwnerThatNeverAnswers) {
  front(kChrome);
  int copies = 0;
  const auto copy = [&] {
    desktop_->copy_text("Mail n" + std::to_string(++copies) + "@example.ch");
  };
  int reads = 0;
  platform_->before_plain_text = [&] {
    if (++reads % 2 == 1) copy();
  };
  for (int i = 0; i < 20; ++i) {
    copy();
    tick();
    clock_->advance(std::chrono::seconds(1));
  }
  platform_->before_plain_text = nullptr;
  tick();

  EXPECT_EQ(counters().fail_closed_blocks, 0u);
  EXPECT_EQ(clipboard(), "Mail [EMAIL_10]");
  with_state([&](state::InnerState& s) {
    EXPECT_EQ(s.history.front().real_text, "Mail n" + std::to_string(copies) + "@example.ch");
  });
}

}  // namespace
}  // namespace quivra_desktop_lib::clipboard
