#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "platform/x11/flooder.hpp"
#include "platform/x11/intruder.hpp"
#include "platform/x11/session_test.hpp"
#include "platform/x11/test_display.hpp"
#include "platform/x11/x11_session.hpp"

namespace quivra_desktop_lib::platform::x11 {
namespace {

using quivra_x11_test::eventually;
using quivra_x11_test::Flooder;
using quivra_x11_test::Intruder;
using quivra_x11_test::TestWindows;

// Requests queued at our window at once. A call made meanwhile takes effect after the session has
// answered a few batches of them, never after the whole backlog.
constexpr int kFlood = 40'000;
constexpr int kMostAnsweredFirst = kFlood / 4;

class X11SessionFlood : public quivra_x11_test::SessionTest {
 protected:
  std::int64_t own(std::optional<std::int64_t> expected, std::string_view text) {
    ClipboardItem item;
    if (!text.empty()) item.text.emplace(text);
    return session_->own_if_unchanged(expected, std::move(item)).value_or(-1);
  }

  // Runs `calls` on a thread of its own while `flooder` holds the server, then lets the server
  // go once the first call is in the session's queue: its thread sleeps waiting for the answer.
  template <class Calls>
  static auto during_flood(Flooder& flooder, Calls calls) {
    std::promise<pid_t> running;
    auto started = running.get_future();
    auto done = std::async(std::launch::async, [&running, calls = std::move(calls)] {
      running.set_value(gettid());
      return calls();
    });
    EXPECT_TRUE(quivra_x11_test::waits_asleep(started.get()));
    flooder.release();
    return done;
  }
};

// A shred's conditional clear and a new copy's write wait for a bounded share of the requests
// other clients queued, however many there are.
TEST_F(X11SessionFlood, WritesTakeEffectAfterAFewBatchesOfABacklog) {
  struct Row {
    std::string name;
    bool clear_ours;
  };
  const std::vector<Row> rows = {{"a new copy", false}, {"the clear of our own copy", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::int64_t ours = own(std::nullopt, "ours");
    ASSERT_GE(ours, 0);
    Flooder flooder;
    flooder.flood("UTF8_STRING", kFlood, false);
    auto written = during_flood(
        flooder, [&] { return row.clear_ours ? own(ours, "") : own(std::nullopt, "fresh"); });
    const auto answered = flooder.answers_before_new_owner();
    EXPECT_EQ(written.get(), ours + 1);
    ASSERT_TRUE(answered.has_value());
    EXPECT_LT(*answered, kMostAnsweredFirst);
  }
}

// The newer owner's notice waits behind thousands of requests; the clear that expects our count
// must still see it and leave the newer copy. The write behind it shows when the calls ran.
TEST_F(X11SessionFlood, ANewerOwnerBehindABacklogKeepsItsCopy) {
  const std::int64_t ours = own(std::nullopt, "ours");
  ASSERT_GE(ours, 0);
  Flooder flooder;
  flooder.flood("UTF8_STRING", kFlood, true);
  auto calls = during_flood(flooder, [&] {
    ClipboardItem nothing;
    auto cleared = session_->own_if_unchanged(ours, std::move(nothing));
    return std::pair(cleared, own(std::nullopt, "fresh"));
  });
  const auto answered = flooder.answers_before_new_owner();
  const auto [cleared, written] = calls.get();
  ASSERT_FALSE(cleared.has_value());
  EXPECT_EQ(cleared.error(), OwnRefusal::changed);
  EXPECT_EQ(written, ours + 2);
  ASSERT_TRUE(answered.has_value());
  EXPECT_LT(*answered, kMostAnsweredFirst);
}

// Requests one client queues at once. Answers are shared out by the requestor window's client: the
// flooder uses up its own share, and another client's request behind the whole flood is answered
// within a few batches of the backlog.
constexpr int kOneClientsFlood = 100'000;
constexpr int kFewBatches = 4 * 256;

TEST_F(X11SessionFlood, AnotherClientIsAnsweredBehindOneClientsFlood) {
  ASSERT_GE(own(std::nullopt, "ours"), 0);
  Flooder flooder;
  Flooder other;
  flooder.flood("UTF8_STRING", kOneClientsFlood, false);
  // Made while the server is still held, so it comes right behind the flood, where the flood has
  // used up every allowance it shares. The session knows a client only by the requestor window,
  // so a request in the other client's name stands for one of its own.
  flooder.ask_for(other.window(), "UTF8_STRING");
  flooder.release();
  EXPECT_EQ(other.answer(), "ours");
  // Every answer the flooder got before this takeover came before the other client's answer, or
  // soon after it.
  other.own_clipboard();
  const auto answered = flooder.answers_before_new_owner();
  ASSERT_TRUE(answered.has_value());
  EXPECT_LT(*answered, kFewBatches);
}

// Events queued at once in each flood of events nobody waits for.
constexpr int kEventFlood = 100'000;

// Sent events (but SelectionNotify answering a read of ours), property changes of windows and
// properties nobody follows, and repeated notices about the active window are dropped as they are
// read: none waits in the backlog, and a write queued behind the flood takes effect.
TEST_F(X11SessionFlood, EventsNobodyWaitsForAreDroppedAsTheyAreRead) {
  TestWindows windows;
  const unsigned long front = windows.create({"firefox", std::nullopt, std::nullopt});
  windows.activate(front);
  ASSERT_TRUE(eventually([&] {
    const auto active = session_->active_window();
    return active && active->window_class == "firefox";
  }));
  ASSERT_GE(own(std::nullopt, "ours"), 0);
  const unsigned long ours = Intruder().owner();
  const unsigned long root = Intruder().root();

  struct Row {
    std::string name;
    Flooder::Flood kind;
    unsigned long window;
    // Whether the server passes the events on to us at all.
    bool reach_us;
  };
  const std::vector<Row> rows = {
      {"sent SelectionNotify", Flooder::Flood::sent_selection_notify, ours, true},
      {"sent ClientMessage", Flooder::Flood::sent_client_message, ours, true},
      {"sent PropertyNotify", Flooder::Flood::sent_property_notify, ours, true},
      {"sent SelectionRequest", Flooder::Flood::sent_selection_request, ours, true},
      {"sent owner change", Flooder::Flood::sent_owner_change, ours, true},
      {"a property of our window", Flooder::Flood::property_change, ours, false},
      {"a property of the root nobody follows", Flooder::Flood::property_change, root, true},
      {"a property of the front window nobody follows", Flooder::Flood::property_change, front,
       true},
      // Only marks the active window for a later read.
      {"the active window touched", Flooder::Flood::active_window_touched, root, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const EventCounts before = session_->event_counts();
    const std::int64_t count = session_->change_count();
    Flooder flooder;
    flooder.flood(row.kind, row.window, kEventFlood);
    auto written = during_flood(flooder, [&] { return own(std::nullopt, row.name); });
    EXPECT_EQ(written.get(), count + 1);
    const EventCounts after = session_->event_counts();
    EXPECT_LE(after.most_waiting, before.most_waiting);
    if (row.reach_us) {
      EXPECT_GE(after.dropped - before.dropped, std::size_t{kEventFlood});
    }
    // Nothing of the session's own was lost meanwhile.
    const auto active = session_->active_window();
    ASSERT_TRUE(active.has_value());
    EXPECT_EQ(active->window_class, "firefox");
    EXPECT_EQ(session_->change_count(), count + 1);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::platform::x11
