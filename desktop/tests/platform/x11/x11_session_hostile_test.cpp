#include <gtest/gtest.h>
#include <unistd.h>

#include <expected>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/flooder.hpp"
#include "platform/x11/intruder.hpp"
#include "platform/x11/paster.hpp"
#include "platform/x11/scripted_owner.hpp"
#include "platform/x11/session_test.hpp"
#include "platform/x11/test_display.hpp"
#include "platform/x11/x11_session.hpp"

namespace quivra_desktop_lib::platform::x11 {
namespace {

using quivra_x11_test::eventually;
using quivra_x11_test::Flooder;
using quivra_x11_test::Intruder;
using quivra_x11_test::Paster;
using quivra_x11_test::Reply;
using quivra_x11_test::ScriptedOwner;

constexpr std::size_t kReadLimit = 524'288;

// Any client on the display may change, delete or grow the properties of our window, destroy it,
// or ask for our item at a moment of its choosing; none of that may switch the session off or
// hand out an item that was not ours when it was asked for.
class X11SessionHostile : public quivra_x11_test::SessionTest {
 protected:
  std::expected<std::int64_t, OwnRefusal> own(std::string_view text) {
    ClipboardItem item;
    item.text.emplace(text);
    return session_->own_if_unchanged(std::nullopt, std::move(item));
  }

  // Another application copies `text`, and the session has counted it.
  std::unique_ptr<ScriptedOwner> copy_elsewhere(const std::string& text) {
    const std::int64_t before = session_->change_count();
    Reply reply;
    reply.bytes = text;
    auto copier =
        std::make_unique<ScriptedOwner>(std::map<std::string, Reply>{{"UTF8_STRING", reply}});
    EXPECT_TRUE(copier->owns());
    EXPECT_TRUE(eventually([&] { return session_->change_count() != before; }));
    return copier;
  }

  static std::string pasted() {
    Paster paster;
    const auto answer = paster.paste("UTF8_STRING");
    return answer ? answer->bytes : std::string("(refused)");
  }

  Intruder intruder_;
};

// The time a write takes the selection with comes from a property of our window; whatever another
// client made of it, the write after another application's copy gets a fresh time and the server
// names our window owner.
TEST_F(X11SessionHostile, AWriteTakesTheSelectionWhateverWasDoneToOurWindowsProperties) {
  struct Row {
    std::string name;
    std::function<void(Intruder&, unsigned long)> act;
  };
  const std::vector<Row> rows = {
      {"time probe retyped to 32-bit CARDINAL",
       [](Intruder& intruder, unsigned long window) {
         intruder.set_property(window, "QUIVRA_TIME_PROBE", "CARDINAL", 32,
                               std::string("\x01\x00\x00\x00", 4));
       }},
      {"time probe retyped to STRING",
       [](Intruder& intruder, unsigned long window) {
         intruder.set_property(window, "QUIVRA_TIME_PROBE", "STRING", 8, "x");
       }},
      {"time probe deleted",
       [](Intruder& intruder, unsigned long window) {
         intruder.delete_property(window, "QUIVRA_TIME_PROBE");
       }},
      {"time probe grown to 1 MB",
       [](Intruder& intruder, unsigned long window) {
         intruder.set_property(window, "QUIVRA_TIME_PROBE", "INTEGER", 8,
                               std::string(1 << 20, 'g'));
       }},
      {"buffer scrub shrunk to one byte",
       [](Intruder& intruder, unsigned long window) {
         intruder.set_property(window, "QUIVRA_BUFFER_SCRUB", "CARDINAL", 8, "x");
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(own("before").has_value());
    const unsigned long ours = intruder_.owner();
    row.act(intruder_, ours);
    const auto copier = copy_elsewhere("their copy");
    EXPECT_TRUE(session_->text(kReadLimit).text == "their copy");
    const auto written = own("after: " + row.name);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, session_->change_count());
    EXPECT_EQ(intruder_.owner(), ours);
    EXPECT_EQ(pasted(), "after: " + row.name);
  }
}

// The window is made again: changes go on being counted and read, and writes take the selection
// with the new window. A trace line tells a person at a terminal what happened.
TEST_F(X11SessionHostile, ADestroyedWindowIsMadeAgainAndTheClipboardFollowedStill) {
  struct Row {
    std::string name;
    bool ours_on_the_clipboard;
  };
  for (const Row& row :
       {Row{"while it holds our item", true}, Row{"while another owns it", false}}) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(own("ours").has_value());
    const unsigned long window = intruder_.owner();
    std::unique_ptr<ScriptedOwner> other;
    if (!row.ours_on_the_clipboard) other = copy_elsewhere("theirs");
    const std::int64_t before = session_->change_count();
    ::testing::internal::CaptureStderr();
    intruder_.destroy(window);
    // Whatever the clipboard holds now is read as a new copy, after the server's notice that our
    // item went with the window.
    const std::int64_t changes = row.ours_on_the_clipboard ? 2 : 1;
    EXPECT_TRUE(eventually([&] { return session_->change_count() == before + changes; }));
    const std::string trace = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(trace.find("destroyed Quivra's X window; a new one follows the clipboard"),
              std::string::npos);
    EXPECT_EQ(session_->fault(), std::nullopt);
    if (!row.ours_on_the_clipboard) {
      EXPECT_TRUE(session_->text(kReadLimit).text == "theirs");
    }

    const auto copier = copy_elsewhere("copied after");
    EXPECT_TRUE(session_->text(kReadLimit).text == "copied after");
    ASSERT_TRUE(own("ours again").has_value());
    EXPECT_NE(intruder_.owner(), window);
    EXPECT_EQ(pasted(), "ours again");
  }
}

// A client can end our connection to the display (as xkill does): the session opens another,
// reads the clipboard anew and writes on it; until then it says why it cannot.
// Any client may end our connection (as xkill does): a new one serves our item again, unless
// another client has copied since, and follows the clipboard as before.
TEST_F(X11SessionHostile, AnEndedConnectionIsOpenedAgainAndServesOurItem) {
  ASSERT_TRUE(own("ours").has_value());
  const std::int64_t before = session_->change_count();
  ::testing::internal::CaptureStderr();
  intruder_.kill_client(intruder_.owner());
  // The server dropped our item with the connection; the new one takes it back.
  EXPECT_TRUE(eventually([&] { return pasted() == "ours"; }));
  const std::string trace = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(trace.find("ended Quivra's connection to the X display; a new one follows"),
            std::string::npos);
  EXPECT_EQ(session_->fault(), std::nullopt);
  EXPECT_EQ(session_->change_count(), before);
  ASSERT_TRUE(own("ours again").has_value());
  EXPECT_EQ(pasted(), "ours again");
  const unsigned long session_window = intruder_.owner();

  // Another application's copy on the clipboard is read, not overwritten.
  const auto copier = copy_elsewhere("copied before");
  const std::int64_t copied = session_->change_count();
  intruder_.kill_client(session_window);
  EXPECT_TRUE(eventually([&] { return session_->change_count() > copied; }));
  EXPECT_EQ(pasted(), "copied before");
  EXPECT_TRUE(eventually([&] { return session_->text(kReadLimit).text == "copied before"; }));
}

// An owner may end our connection while we read its copy, between the chunks of an INCR
// transfer or instead of answering: the session opens a new one and reads the next copy.
TEST_F(X11SessionHostile, AnOwnerEndingOurConnectionDuringAReadLeavesTheNextCopyReadable) {
  struct Row {
    std::string name;
    Reply::Mode mode;
  };
  for (const Row& row : {Row{"after the first INCR chunk", Reply::Mode::end_reader},
                         Row{"instead of an answer", Reply::Mode::end_asker}}) {
    SCOPED_TRACE(row.name);
    Reply reply;
    reply.mode = row.mode;
    reply.bytes = std::string(16384, 'x');
    reply.chunk = 1024;
    auto ender =
        std::make_unique<ScriptedOwner>(std::map<std::string, Reply>{{"UTF8_STRING", reply}});
    ASSERT_TRUE(ender->owns());
    EXPECT_NE(session_->text(kReadLimit).status, TextStatus::text);
    EXPECT_EQ(ender->requests("UTF8_STRING"), 1);
    ender.reset();
    const auto copier = copy_elsewhere("copied after");
    EXPECT_TRUE(eventually([&] { return session_->text(kReadLimit).text == "copied after"; }));
  }
}

// A connection ended again and again is a program at work against Quivra: said as a fault, which
// the watcher shows, not only traced.
TEST_F(X11SessionHostile, AConnectionEndedThreeTimesRaisesTheFault) {
  ASSERT_TRUE(own("ours").has_value());
  for (int end = 0; end < 3; ++end) {
    // Ended by the time the call returns: only the new connection serves the item again.
    intruder_.kill_client(intruder_.owner());
    ASSERT_TRUE(eventually([&] { return pasted() == "ours"; }));
  }
  EXPECT_TRUE(eventually([&] { return session_->fault().has_value(); }));
  EXPECT_EQ(session_->fault().value_or(""),
            "Another program keeps ending Quivra's connection to the X display.");
  EXPECT_EQ(pasted(), "ours");
}

// Without a fresh time the server could ignore the write, or let it overwrite a newer copy: a
// write whose time does not come is refused, never made with an older one.
TEST_F(X11SessionHostile, AWriteWhoseTimeDoesNotComeIsRefused) {
  ASSERT_TRUE(own("ours").has_value());
  const unsigned long owner = intruder_.owner();
  auto hurried =
      X11Session::open(quivra_x11_test::test_display_name(),
                       SessionOptions{std::chrono::milliseconds(0), std::chrono::seconds(8), 1024});
  ASSERT_TRUE(hurried) << hurried.error();
  const std::int64_t before = (*hurried)->change_count();
  ClipboardItem item;
  item.text.emplace("never");
  const auto written = (*hurried)->own_if_unchanged(std::nullopt, std::move(item));
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), OwnRefusal::failed);
  EXPECT_EQ((*hurried)->change_count(), before);
  EXPECT_EQ(intruder_.owner(), owner);
  EXPECT_EQ(pasted(), "ours");
}

// A paste made before a write, while the safe twin was out, must get the twin even when its
// request reaches us only as the write begins (here: held back by another client's server grab).
// One stamped before the twin was ours asks for an item we never had.
TEST_F(X11SessionHostile, ARequestGetsTheItemThatWasOursWhenItWasMade) {
  Flooder early;
  const unsigned long before_twin = early.server_time();
  // The server's clock counts milliseconds.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(own("TWIN").has_value());
  early.ask("UTF8_STRING", before_twin);
  EXPECT_EQ(early.answer(), std::nullopt);

  struct Row {
    std::string name;
    bool stamped;
  };
  for (const Row& row : {Row{"stamped with its time", true}, Row{"stamped CurrentTime", false}}) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(own("TWIN").has_value());
    Flooder client;
    const unsigned long made_at = row.stamped ? client.server_time() : 0;
    client.grab();
    std::promise<pid_t> running;
    auto writer = running.get_future();
    auto writing = std::async(std::launch::async, [&] {
      running.set_value(gettid());
      return own("REAL text");
    });
    // The write is in the session's queue (its caller sleeps waiting for the answer), and the
    // session, woken for it, meets the held server.
    EXPECT_TRUE(quivra_x11_test::waits_asleep(writer.get()));
    client.ask("UTF8_STRING", made_at);
    client.release();
    ASSERT_TRUE(writing.get().has_value());
    EXPECT_EQ(client.answer(), "TWIN");
    EXPECT_EQ(pasted(), "REAL text");
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::platform::x11
