#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <string>
#include <utility>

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

using X11SessionStop = quivra_x11_test::SessionTest;

ClipboardItem text_item(std::string text) {
  ClipboardItem item;
  item.text.emplace(std::move(text));
  return item;
}

// Runs `call` on a thread of its own and returns once that thread sleeps in it.
template <class Call>
auto asleep_in(Call call) {
  std::promise<pid_t> running;
  auto thread = running.get_future();
  auto done = std::async(std::launch::async, [&running, call = std::move(call)]() mutable {
    running.set_value(gettid());
    return call();
  });
  EXPECT_TRUE(quivra_x11_test::waits_asleep(thread.get()));
  return done;
}

// The exit stops the session while its item goes by INCR to a reader and writes wait for it: the
// writes made before the stop are still answered, not dropped, and every call after it fails at
// once instead of waiting for a thread that has ended.
TEST_F(X11SessionStop, CallsBeforeTheStopAreAnsweredAndLaterOnesFailAtOnce) {
  std::string large;
  while (large.size() < 300 * 1024) large += "Zeile " + std::to_string(large.size()) + "\n";
  ASSERT_TRUE(session_->own_if_unchanged(std::nullopt, text_item(large)).has_value());
  Intruder reader;
  reader.ask(reader.window(), "UTF8_STRING");
  ASSERT_TRUE(reader.answered_by_incr());
  ASSERT_TRUE(reader.hold_first_chunk());

  // Another client holds the server: the first write waits for it, the second behind the first,
  // and the stop behind both.
  Flooder holder;
  holder.grab();
  auto first = asleep_in([&] { return session_->own_if_unchanged(std::nullopt, text_item("A")); });
  auto second = asleep_in([&] { return session_->own_if_unchanged(std::nullopt, text_item("B")); });
  auto stopped = asleep_in([&] {
    session_->stop();
    return true;
  });
  holder.release();
  EXPECT_TRUE(first.get().has_value());
  EXPECT_TRUE(second.get().has_value());
  EXPECT_TRUE(stopped.get());

  EXPECT_EQ(session_->own_if_unchanged(std::nullopt, text_item("C")),
            std::unexpected(OwnRefusal::failed));
  EXPECT_EQ(session_->text(1024).status, TextStatus::timed_out);
  EXPECT_EQ(session_->target_names(), std::unexpected(OwnerTimedOut{}));
  session_->stop();
  // The connection is closed: its item leaves the clipboard with it.
  EXPECT_TRUE(eventually([&] { return reader.owner() == 0; }));
}

}  // namespace
}  // namespace quivra_desktop_lib::platform::x11
