#include <gtest/gtest.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/child_process.hpp"
#include "platform/x11/intruder.hpp"
#include "platform/x11/session_test.hpp"
#include "platform/x11/test_display.hpp"
#include "platform/x11/x11_session.hpp"

namespace quivra_desktop_lib::platform::x11 {
namespace {

using quivra_x11_test::ChildProcess;
using quivra_x11_test::eventually;
using quivra_x11_test::Intruder;
using quivra_x11_test::TestWindows;

// Any program on the display may ask for our item on behalf of any window, or send our window
// events that look like the server's; none of that may cost the session the events it lives on.
class X11SessionIntruder : public quivra_x11_test::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // Above the largest property we write, so it goes by INCR.
    while (large_.size() < 330 * 1024) large_ += "Zeile " + std::to_string(large_.size()) + "\n";
  }

  std::expected<std::int64_t, OwnRefusal> own(std::string_view text) {
    ClipboardItem item;
    item.text.emplace(text);
    return session_->own_if_unchanged(std::nullopt, std::move(item));
  }

  std::function<bool()> front_is(const std::string& window_class) {
    return [this, window_class] {
      const auto active = session_->active_window();
      return active && active->window_class == window_class;
    };
  }

  std::string large_;
};

TEST_F(X11SessionIntruder, AskingForOurItemOnAnotherWindowsBehalfLeavesItsEventsAlone) {
  enum class Requestor { ours, root, front };
  enum class Ending { read_whole, read_whole_after_front_change, new_write };
  struct Row {
    std::string name;
    Requestor requestor;
    std::string target;
    std::string property;
    Ending ending;  // of a transfer to a window other than ours
  };
  const std::string intrusion = "QUIVRA_TEST_INTRUSION";
  const std::vector<Row> rows = {
      {"our window, by INCR", Requestor::ours, "UTF8_STRING", intrusion, Ending::read_whole},
      {"our window, a list into its time probe", Requestor::ours, "TARGETS", "QUIVRA_TIME_PROBE",
       Ending::read_whole},
      {"root, read whole", Requestor::root, "UTF8_STRING", intrusion, Ending::read_whole},
      {"root, a new write meanwhile", Requestor::root, "STRING", intrusion, Ending::new_write},
      {"front window, read whole", Requestor::front, "UTF8_STRING", intrusion, Ending::read_whole},
      {"front window, read whole once another is in front", Requestor::front, "UTF8_STRING",
       intrusion, Ending::read_whole_after_front_change},
      {"front window, a new write meanwhile", Requestor::front, "TEXT", intrusion,
       Ending::new_write},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A session of its own for each case, so one case's harm cannot show in the next.
    open_session();
    TestWindows windows;
    unsigned long front = windows.create({"Editor", std::nullopt, std::nullopt});
    windows.activate(front);
    ASSERT_TRUE(eventually(front_is("Editor")));
    ASSERT_TRUE(own(large_).has_value());
    Intruder intruder;
    const unsigned long ours = intruder.owner();
    const unsigned long requestor = row.requestor == Requestor::ours   ? ours
                                    : row.requestor == Requestor::root ? intruder.root()
                                                                       : front;
    intruder.ask(requestor, row.target, row.property);
    if (row.requestor == Requestor::ours) {
      // Returns once the session has taken in the request.
      (void)session_->target_names();
    } else if (row.ending == Ending::new_write) {
      ASSERT_TRUE(intruder.answered_by_incr());
      ASSERT_TRUE(own("next").has_value());
    } else {
      ASSERT_TRUE(intruder.answered_by_incr());
      ASSERT_TRUE(intruder.hold_first_chunk());
      if (row.ending == Ending::read_whole_after_front_change) {
        front = windows.create({"Browser", std::nullopt, std::nullopt});
        windows.activate(front);
        ASSERT_TRUE(eventually(front_is("Browser")));
      }
      const auto rest = intruder.read_rest();
      EXPECT_TRUE(rest && *rest == large_) << (rest ? rest->size() : 0);
    }

    // The front window is still followed, and so is the root's choice of it.
    windows.set_class(front, "Renamed");
    EXPECT_TRUE(eventually(front_is("Renamed")));
    windows.activate(windows.create({"Terminal", std::nullopt, std::nullopt}));
    EXPECT_TRUE(eventually(front_is("Terminal")));
    // A write still takes the selection from a newer owner, with a time the server accepts.
    const std::int64_t before = session_->change_count();
    ChildProcess copier(quivra_x11_test::xclip_copy(), "theirs");
    ASSERT_TRUE(eventually([&] { return session_->change_count() != before; }));
    EXPECT_TRUE(own("scrubbed").has_value());
    EXPECT_EQ(intruder.owner(), ours);
  }
}

TEST_F(X11SessionIntruder, TheEndOfAFrontWindowBeingSentToIsHeard) {
  TestWindows windows;
  const unsigned long front = windows.create({"Editor", std::nullopt, std::nullopt});
  windows.activate(front);
  ASSERT_TRUE(eventually(front_is("Editor")));
  ASSERT_TRUE(own(large_).has_value());
  Intruder intruder;
  intruder.ask(front, "UTF8_STRING");
  ASSERT_TRUE(intruder.answered_by_incr());
  windows.destroy(front);
  EXPECT_TRUE(eventually([&] { return !session_->active_window().has_value(); }));
}

TEST_F(X11SessionIntruder, ForgedEventsChangeNothing) {
  struct Row {
    std::string name;
    std::function<void(Intruder&, unsigned long ours)> forge;
  };
  const std::vector<Row> rows = {
      {"XFIXES owner change",
       [](Intruder& intruder, unsigned long ours) { intruder.forge_owner_change(ours); }},
      {"selection clear",
       [](Intruder& intruder, unsigned long ours) { intruder.forge_selection_clear(ours); }},
      {"deletion of a chunk not taken",
       [](Intruder& intruder, unsigned long ours) { intruder.forge_property_deletion(ours); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    open_session();
    const auto written = own(large_);
    ASSERT_TRUE(written.has_value());
    Intruder intruder;
    const unsigned long ours = intruder.owner();
    // A paste of ours by INCR, stopped at its first chunk.
    intruder.ask(intruder.window(), "UTF8_STRING");
    ASSERT_TRUE(intruder.answered_by_incr());
    ASSERT_TRUE(intruder.hold_first_chunk());
    row.forge(intruder, ours);
    // Returns once the session has taken in every event sent before.
    (void)session_->target_names();
    EXPECT_EQ(session_->change_count(), *written);
    const auto rest = intruder.read_rest();
    EXPECT_TRUE(rest && *rest == large_) << (rest ? rest->size() : 0);
    EXPECT_EQ(intruder.owner(), ours);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::platform::x11
