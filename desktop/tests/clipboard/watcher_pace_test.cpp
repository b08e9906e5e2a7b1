// The Mode 2 watcher's pace, on the simulated desktop and clock: how many reads a change costs,
// and how it declines to fight a program that keeps changing the clipboard.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "clipboard/mode2_watcher.hpp"
#include "clipboard/pipeline_fixture.hpp"

namespace quivra_desktop_lib::clipboard {
namespace {

using namespace testing;  // NOLINT(google-build-using-namespace): the fixture's apps and texts
using std::chrono::milliseconds;

constexpr std::uint64_t kFighter = 7;
constexpr std::uint64_t kPerson = 8;

class WatcherPaceTest : public PipelineFixture {
 protected:
  WatcherPaceTest() {
    platform_->before_plain_text = [this] { ++reads_; };
    platform_->before_front_app = [this] { ++front_checks_; };
    desktop_->set_front_app(kChrome);
    desktop_->set_copying_window(kFighter);
    local_ = watcher_init(app_);
  }

  // One tick 200 ms after the last; true when it read the clipboard.
  bool tick() {
    clock_->advance(kWatcherInterval);
    const int before = reads_;
    watcher_tick(app_, local_);
    return reads_ > before;
  }
  // The pass a change report runs; true when it read the clipboard.
  bool change_pass() {
    const int before = reads_;
    EXPECT_TRUE(watcher_on_clipboard_change(app_, local_));
    return reads_ > before;
  }
  std::int64_t now_ms() const {
    return std::chrono::duration_cast<milliseconds>(clock_->monotonic_now()).count();
  }

  WatcherLocal local_;
  int reads_ = 0;
  int front_checks_ = 0;
};

// A copy after a quiet moment is read at once; one that follows a read within 200 ms waits for
// the tick, which reads the newest copy.
TEST_F(WatcherPaceTest, AChangeSoonAfterARead) {
  desktop_->copy_text(kT2);
  EXPECT_TRUE(change_pass());
  EXPECT_EQ(clipboard(), kT2Twin);

  for (const char* copied : {"Mail n1@example.ch", "Mail n2@example.ch"}) {
    SCOPED_TRACE(copied);
    clock_->advance(milliseconds(50));
    desktop_->copy_text(copied);
    EXPECT_FALSE(change_pass());
    EXPECT_EQ(clipboard(), copied);
  }
  EXPECT_TRUE(tick());
  EXPECT_EQ(clipboard(), "Mail [EMAIL_3]");
  EXPECT_EQ(reads_, 2);

  clock_->advance(milliseconds(200));
  desktop_->copy_text("Mail n3@example.ch");
  EXPECT_TRUE(change_pass());
  EXPECT_EQ(clipboard(), "Mail [EMAIL_4]");
}

// A program that puts back what we just scrubbed or cleared, in every tick, is answered less and
// less often, never more than 5 s apart, each answer with its alert; the focus step keeps its tick;
// another window's copy is read at once.
TEST_F(WatcherPaceTest, AnOwnerPuttingBackWhatWeAnsweredIsReadLessOften) {
  struct Row {
    const char* name;
    bool shredded;  // the copy is cleared, as a keeper's restored copy after a shred is
  };
  for (const Row& row : {Row{"a scrubbed copy", false}, Row{"a cleared copy", true}}) {
    SCOPED_TRACE(row.name);
    if (row.shredded) with_state([](state::InnerState& s) { s.shred_all_ram(); });
    desktop_->set_copying_window(kFighter);
    clear_events();
    reads_ = 0;
    std::vector<std::int64_t> read_at;
    int ticks_without_focus = 0;
    desktop_->copy_text(kT2);
    for (int i = 0; i < 100; ++i) {
      const int checks = front_checks_;
      if (tick()) read_at.push_back(now_ms());
      if (front_checks_ == checks) ++ticks_without_focus;
      if (clipboard() != kT2) desktop_->copy_text(kT2);
    }
    EXPECT_LE(read_at.size(), 12u);
    EXPECT_EQ(toasts().size(), read_at.size());
    EXPECT_EQ(ticks_without_focus, 0);
    for (std::size_t i = 1; i < read_at.size(); ++i) {
      EXPECT_LE(read_at[i] - read_at[i - 1], 5'200) << "read " << i;
    }

    // Right after one of its reads, another window copies: it is not kept waiting.
    for (int i = 0; i < 30 && !tick(); ++i) {
    }
    desktop_->set_copying_window(kPerson);
    clock_->advance(kWatcherInterval);
    desktop_->copy_text("Mail bruno.meier@example.ch");
    EXPECT_TRUE(change_pass());
    EXPECT_NE(clipboard(), "Mail bruno.meier@example.ch");
  }
}

// 50 copies a second from one window: after about 2 s its changes are read less often; once it
// stops, its last copy is scrubbed within two ticks.
TEST_F(WatcherPaceTest, AnOwnerChangingTheClipboardInEveryTickIsReadLessOften) {
  int copies = 0;
  const auto burst = [&] {
    desktop_->set_copying_window(kFighter);
    for (int i = 0; i < 10; ++i) {
      desktop_->copy_text("Mail n" + std::to_string(++copies) + "@example.ch");
    }
  };
  int fight_reads = 0;
  for (int i = 0; i < 50; ++i) {
    burst();
    if (tick()) ++fight_reads;
  }
  EXPECT_LE(fight_reads, 20);

  // It stops: a tick without a change ends the back-off, and its last copy is scrubbed.
  tick();
  tick();
  with_state([&](state::InnerState& s) {
    EXPECT_EQ(s.history.front().real_text, "Mail n" + std::to_string(copies) + "@example.ch");
  });
  EXPECT_EQ(clipboard()->find("@example.ch"), std::string::npos);

  // It starts again. Right after one of its reads, when its next one is 400 ms or more away,
  // another window copies: that copy is read at the next tick.
  for (int i = 0; i < 15; ++i) {
    burst();
    tick();
  }
  for (int i = 0; i < 30; ++i) {
    burst();
    if (tick()) break;
  }
  burst();
  desktop_->set_copying_window(kPerson);
  desktop_->copy_text(kT2);
  EXPECT_TRUE(tick());
  with_state([](state::InnerState& s) { EXPECT_EQ(s.history.front().real_text, kT2); });
  EXPECT_NE(clipboard(), kT2);
  EXPECT_EQ(counters().fail_closed_blocks, 0u);
}

// The same owner's changes read by the change passes between ticks: a tick that finds our answer
// still on the clipboard has still seen the owner change it since the last tick, and it backs off.
TEST_F(WatcherPaceTest, ChangesReadBetweenTicksCountForTheOwnersStreak) {
  for (int i = 0; i < 50; ++i) {
    desktop_->copy_text("Mail n" + std::to_string(i) + "@example.ch");
    (void)change_pass();
    (void)tick();
  }
  EXPECT_LE(reads_, 20);
  // The focus step still looks at the front application on every tick.
  EXPECT_GE(front_checks_, 50);
}

// Past the 5 s an owner may take, a read that met a change is followed by one read of the copy
// then there: the last copy of a burst from an owner that answers is scrubbed; an owner that takes
// the clipboard back whenever it is asked is still cleared.
TEST_F(WatcherPaceTest, PastTheOwnerLimitTheCopyNowThereIsReadOnce) {
  struct Row {
    const char* name;
    bool retakes_on_every_read;
    std::optional<std::string> left;  // on the clipboard at the end; none: cleared
  };
  const std::vector<Row> rows = {
      {"an owner copying during the first read of each tick", false, "Mail [EMAIL_1]"},
      {"an owner retaking whenever asked", true, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::uint64_t blocks = counters().fail_closed_blocks;
    int copies = 0;
    const auto copy = [&] {
      desktop_->copy_text("Mail n" + std::to_string(++copies) + "@example.ch");
    };
    bool first_read_of_tick = true;
    platform_->before_plain_text = [&] {
      ++reads_;
      if (row.retakes_on_every_read || std::exchange(first_read_of_tick, false)) copy();
    };
    copy();
    const std::int64_t started = now_ms();
    for (int i = 0; i < 40 && clipboard() && clipboard()->find("@example.ch") != std::string::npos;
         ++i) {
      first_read_of_tick = true;
      tick();
    }
    platform_->before_plain_text = [this] { ++reads_; };

    // The first read came at the first tick.
    EXPECT_EQ(now_ms() - started, 5'200);
    EXPECT_EQ(clipboard(), row.left);
    EXPECT_EQ(counters().fail_closed_blocks, blocks + (row.left ? 0 : 1));
    // The next row starts afresh.
    tick();
    desktop_->clear_by_other_app();
    tick();
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::clipboard
