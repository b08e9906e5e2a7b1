/*
 * Drives a HeadlessShell over a SimulatedClock through its WindowShell interface, checking that
 * each request returns at once and takes effect only when the loop runs it. A first posted task
 * that waits on a promise keeps the loop blocked, so answers given before the release come from
 * state held on the caller's side. drain then runs whatever was queued. Timers wait on the clock
 * and fire only as advance moves it, except under the system clock, where they fire unprompted.
 * The fixture starts with three labelled windows, which later tests read back through window,
 * operations and events.
 */
#include "shell/headless/headless_shell.hpp"

#include <gtest/gtest.h>

#include <future>

namespace quivra_desktop_lib::shell::headless {
namespace {

using std::chrono::milliseconds;

class HeadlessShellTest : public ::testing::Test {
 protected:
  std::shared_ptr<quivra_core::SimulatedClock> clock_ =
      std::make_shared<quivra_core::SimulatedClock>();
  std::shared_ptr<HeadlessShell> shell_ = std::make_shared<HeadlessShell>(
      clock_,
      std::vector<HeadlessWindowSpec>{
          {"main", true, {1200, 800}}, {"hud", false, {640, 420}}, {"toast", false, {456, 184}}});
};

// Each call below must return without the loop. operations stays empty until the release because
// requests are recorded only when the loop runs them. The final list shows they ran in call order,
// and a set_size to the current size is still recorded.
TEST_F(HeadlessShellTest, EveryCallReturnsWhileTheLoopIsBlocked) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Holds the loop on this first task until release.set_value near the end.
  shell_->post([released] { released.wait(); });

  // Any of these waiting for the loop would hang the test here.
  WindowShell& shell = *shell_;
  shell.show("hud");
  shell.set_focus("hud");
  shell.hide("hud");
  shell.unminimize("main");
  shell.center("main");
  shell.set_size("toast", {456, 184});
  shell.set_position("toast", {10, 20});
  shell.set_always_on_top("toast", true);
  shell.set_visible_on_all_workspaces("toast", true);
  EXPECT_TRUE(shell.window_exists("hud"));
  EXPECT_FALSE(shell.is_visible("hud"));
  EXPECT_EQ(shell.current_monitor("toast"), std::nullopt);
  EXPECT_EQ(shell.primary_monitor(), std::nullopt);
  // emit yields a value while the loop is blocked, so its result does not wait on delivery.
  EXPECT_TRUE(shell.emit("quivra://history-updated", "x").has_value());
  shell.post([] {});
  shell.post_after(milliseconds(5), [] {});
  EXPECT_FALSE(shell.on_loop_thread());
  EXPECT_TRUE(shell_->operations().empty());

  release.set_value();
  // Runs the queued requests now that the blocking task has returned.
  shell_->drain();
  EXPECT_EQ(shell_->operations(),
            (std::vector<std::string>{"hud show", "hud set_focus", "hud hide", "main unminimize",
                                      "main center", "toast set_size 456x184",
                                      "toast set_position 10,20", "toast set_always_on_top true",
                                      "toast set_visible_on_all_workspaces true"}));
}

// hide called on the loop returns before the focus_lost it causes is handled, because that event
// is queued as a later task rather than delivered inside hide.
TEST_F(HeadlessShellTest, FocusLossFromHideArrivesLaterOnTheLoop) {
  std::vector<std::string> log;  // only touched on the loop thread
  shell_->set_window_event_handler([&](WindowEvent& event) {
    EXPECT_TRUE(shell_->on_loop_thread());
    if (event.kind == WindowEventKind::focus_lost) log.push_back("focus_lost " + event.label);
  });
  shell_->show("hud");
  shell_->set_focus("hud");
  // Lets show and set_focus take effect so hud holds focus before hide runs.
  shell_->drain();
  shell_->post([&] {
    shell_->hide("hud");
    log.push_back("hide returned");
  });
  shell_->drain();
  EXPECT_EQ(log, (std::vector<std::string>{"hide returned", "focus_lost hud"}));
  EXPECT_FALSE(shell_->window("hud")->focused);
}

TEST_F(HeadlessShellTest, VisibilityCacheFollowsRequestsAtOnce) {
  // The loop runs none of the requests until the answers are checked.
  std::promise<void> release;
  shell_->post([released = release.get_future().share()] { released.wait(); });
  shell_->show("toast");
  // The cache reports visible while the window record, which changes only on the loop, still says
  // hidden.
  EXPECT_TRUE(shell_->is_visible("toast"));
  EXPECT_FALSE(shell_->window("toast")->visible);
  shell_->hide("toast");
  EXPECT_FALSE(shell_->is_visible("toast"));
  // An unknown label is not added to the cache.
  shell_->show("nowhere");
  EXPECT_FALSE(shell_->is_visible("nowhere"));
  release.set_value();
  shell_->drain();
  // drain runs the queued show and then hide, so toast ends up hidden.
  EXPECT_FALSE(shell_->window("toast")->visible);
}

// Due times are clock readings. The 100 ms timer fires at 100 and schedules b for 150, and both
// fall within the advance to 200. c, due at 300, stays pending until the next 100 ms.
TEST_F(HeadlessShellTest, TimersFireInOrderAtTheirTimeOnTheClock) {
  std::vector<std::pair<std::string, std::int64_t>> fired;
  const auto now_ms = [&] {
    return std::chrono::duration_cast<milliseconds>(clock_->monotonic_now()).count();
  };
  shell_->post_after(milliseconds(300), [&] { fired.emplace_back("c", now_ms()); });
  shell_->post_after(milliseconds(100), [&] {
    fired.emplace_back("a", now_ms());
    shell_->post_after(milliseconds(50), [&] { fired.emplace_back("b", now_ms()); });
  });
  // drain runs only ready tasks and does not move the clock, so no timer fires.
  shell_->drain();
  EXPECT_TRUE(fired.empty());

  shell_->advance(milliseconds(200));
  EXPECT_EQ(fired, (std::vector<std::pair<std::string, std::int64_t>>{{"a", 100}, {"b", 150}}));
  EXPECT_EQ(now_ms(), 200);
  EXPECT_EQ(shell_->pending_timers(), 1u);

  shell_->advance(milliseconds(100));
  EXPECT_EQ(fired.back(), (std::pair<std::string, std::int64_t>{"c", 300}));
}

// Under the system clock the loop fires timers by itself. The promise carries whether the callback
// ran on the loop thread.
TEST_F(HeadlessShellTest, RealClockTimersFireWithoutDriving) {
  auto shell = std::make_shared<HeadlessShell>(quivra_core::system_clock_source());
  std::promise<bool> fired;
  shell->post_after(milliseconds(1), [&] { fired.set_value(shell->on_loop_thread()); });
  EXPECT_TRUE(fired.get_future().get());
}

// An exception from one task is contained, so the next queued task still runs.
TEST_F(HeadlessShellTest, ThrowingTaskLeavesTheLoopRunning) {
  bool ran = false;
  shell_->post([] { throw std::runtime_error("boom"); });
  shell_->post([&] { ran = true; });
  shell_->drain();
  EXPECT_TRUE(ran);
}

TEST_F(HeadlessShellTest, EmitChecksTheNameAndNeverFailsOnText) {
  struct Row {
    std::string name;
    std::string event;
    nlohmann::ordered_json payload;
    std::optional<std::string> logged;  // none: refused
  };
  // Payloads are ordered_json, so object keys keep insertion order, b before a. A refused emit
  // logs nothing.
  const std::vector<Row> rows = {
      {"object payload", "quivra://toast-show", {{"b", 1}, {"a", nullptr}}, R"({"b":1,"a":null})"},
      {"invalid UTF-8 replaced", "quivra://clipboard-event", "a\xFF", "\"a\xEF\xBF\xBD\""},
      {"empty name refused", "", nullptr, std::nullopt},
      {"space in name refused", "quivra://bad name", nullptr, std::nullopt},
      {"dot in name refused", "quivra.x", nullptr, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Clears earlier rows' events so each row sees only its own emit.
    shell_->clear_logs();
    const auto sent = shell_->emit(row.event, row.payload);
    EXPECT_EQ(sent.has_value(), row.logged.has_value());
    if (row.logged) {
      EXPECT_EQ(shell_->events(), (std::vector<EmittedEvent>{{row.event, *row.logged}}));
    } else {
      EXPECT_TRUE(shell_->events().empty());
    }
  }
  // After refuse_emits every emit fails with the given message, even one with a valid name.
  shell_->refuse_emits("no pages");
  const auto refused = shell_->emit("quivra://x", nullptr);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "no pages");
}

TEST_F(HeadlessShellTest, CloseRequestsAndRemoval) {
  struct Row {
    std::string name;
    bool prevent;
    bool remains;
  };
  // Each row re-adds main, since the first row removes it. Only an unprevented close ends with
  // destroyed as the last event and the window gone.
  for (const Row& row :
       std::vector<Row>{{"closed by default", false, false}, {"kept when prevented", true, true}}) {
    SCOPED_TRACE(row.name);
    shell_->add_window({"main", true, {1200, 800}});
    std::vector<WindowEventKind> seen;
    shell_->set_window_event_handler([&](WindowEvent& event) {
      seen.push_back(event.kind);
      if (event.kind == WindowEventKind::close_requested) event.prevent_close = row.prevent;
    });
    shell_->user_window_event("main", WindowEventKind::close_requested);
    shell_->drain();
    EXPECT_EQ(shell_->window_exists("main"), row.remains);
    EXPECT_EQ(seen.back(),
              row.remains ? WindowEventKind::close_requested : WindowEventKind::destroyed);
    // The handler captures row and seen by reference, and both end with this iteration.
    shell_->set_window_event_handler(nullptr);
  }
  shell_->remove_window("toast");
  EXPECT_FALSE(shell_->window_exists("toast"));
  // A request for a removed window is accepted but leaves no record after drain.
  shell_->show("toast");
  shell_->drain();
  EXPECT_EQ(shell_->window("toast"), std::nullopt);
}

TEST_F(HeadlessShellTest, CentreUsesTheMonitorWhenKnown) {
  shell_->set_monitors(std::nullopt, MonitorInfo{0, 0, 2880, 1800, 2.0});
  shell_->center("toast");
  shell_->drain();
  // The expected position follows from the 2.0 scale: 2880x1800 physical is 1440x900 logical, so
  // (1440-456)/2 = 492 and (900-184)/2 = 358 for the 456x184 toast.
  EXPECT_EQ(shell_->window("toast")->position, (LogicalPosition{492, 358}));
}

TEST_F(HeadlessShellTest, LastReferenceDroppedOnTheLoopEndsCleanly) {
  std::promise<void> done;
  auto shell = std::make_shared<HeadlessShell>(clock_);
  // The task holds its own copy of the pointer. If the test's reset comes first, the task's reset
  // destroys the shell from its own loop thread, and the test passes only if done is still set.
  shell->post([shell, &done]() mutable {
    shell.reset();
    done.set_value();
  });
  shell.reset();
  done.get_future().wait();
}

}  // namespace
}  // namespace quivra_desktop_lib::shell::headless
