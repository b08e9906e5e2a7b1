#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/x11/flooder.hpp"
#include "platform/x11/session_test.hpp"
#include "platform/x11/test_display.hpp"
#include "platform/x11/x11_session.hpp"

namespace quivra_desktop_lib::platform::x11 {
namespace {

using quivra_x11_test::Flooder;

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
  // go. The pause only lets the first call reach the session's queue once the thread runs.
  template <class Calls>
  static auto during_flood(Flooder& flooder, Calls calls) {
    std::promise<void> running;
    auto started = running.get_future();
    auto done = std::async(std::launch::async, [&running, calls = std::move(calls)] {
      running.set_value();
      return calls();
    });
    started.wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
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

}  // namespace
}  // namespace quivra_desktop_lib::platform::x11
