#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/x11/child_process.hpp"
#include "platform/x11/test_display.hpp"
#include "platform/x11/x11_session.hpp"

namespace quivra_desktop_lib::platform::x11 {
namespace {

using quivra_x11_test::ChildProcess;
using quivra_x11_test::eventually;
using quivra_x11_test::run_to_end;
using quivra_x11_test::xclip_paste;

constexpr std::size_t kReadCap = 524'288;

class X11SessionWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = quivra_x11_test::gui_skip_reason()) GTEST_SKIP() << *why;
    auto opened =
        X11Session::open(quivra_x11_test::test_display_name(), quivra_x11_test::kPatientOptions);
    ASSERT_TRUE(opened) << opened.error();
    session_ = std::move(*opened);
  }

  std::int64_t own(std::string_view text, std::vector<TypedValue> values = {}) {
    ClipboardItem item;
    item.text.emplace(text);
    item.values = std::move(values);
    const auto count = session_->own_if_unchanged(std::nullopt, std::move(item));
    EXPECT_TRUE(count.has_value());
    return count.value_or(-1);
  }

  std::unique_ptr<X11Session> session_;
};

std::string lines(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += name + "\n";
  return joined;
}

TEST_F(X11SessionWrite, OutsideReadersGetOurText) {
  struct Row {
    std::string name;
    std::vector<std::string> reader;
    std::string text;
  };
  const std::vector<std::string> xsel = {"xsel", "--clipboard", "--output"};
  std::string large;
  for (std::size_t i = 0; large.size() < 300 * 1024; ++i)
    large += "Zeile " + std::to_string(i) + " Z\xC3\xBCrich\n";
  const std::vector<Row> rows = {
      {"xclip, short", xclip_paste(), "Z\xC3\xBCrich"},
      {"xsel, short", xsel, "Z\xC3\xBCrich"},
      {"xclip, by INCR", xclip_paste(), large},
      {"xsel, by INCR", xsel, large},
      {"xclip as text/plain;charset=utf-8", xclip_paste("text/plain;charset=utf-8"),
       "Z\xC3\xBCrich"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    own(row.text);
    const auto read = run_to_end(row.reader);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.output.size(), row.text.size());
    EXPECT_TRUE(read.output == row.text);
  }
}

TEST_F(X11SessionWrite, AnEmptyItemOffersNothingToRestore) {
  own("real value");
  const auto cleared = session_->own_if_unchanged(std::nullopt, ClipboardItem{});
  ASSERT_TRUE(cleared.has_value());
  EXPECT_EQ(run_to_end(xclip_paste("TARGETS")).output, lines({"TARGETS", "TIMESTAMP"}));
  const auto paste = run_to_end(xclip_paste());
  EXPECT_NE(paste.status, 0);
  EXPECT_EQ(paste.output, "");
  EXPECT_EQ(session_->text(kReadCap).status, TextStatus::absent);
}

TEST_F(X11SessionWrite, OwnWritesMoveTheCountOnceAndKeepIt) {
  const std::int64_t before = session_->change_count();
  const std::int64_t written = own("ours");
  EXPECT_EQ(written, before + 1);
  EXPECT_EQ(run_to_end(xclip_paste()).output, "ours");
  EXPECT_EQ(session_->change_count(), written);
  const std::int64_t again = own("ours again");
  EXPECT_EQ(again, written + 1);
  EXPECT_EQ(session_->change_count(), again);

  ChildProcess copier(quivra_x11_test::xclip_copy(), "theirs");
  ASSERT_TRUE(eventually([&] { return session_->change_count() != again; }));
  EXPECT_EQ(session_->change_count(), again + 1);
  EXPECT_TRUE(session_->text(kReadCap).text == "theirs");
}

TEST_F(X11SessionWrite, ReadsWhileOwningAnswerFromOurItem) {
  own("ours", {{"app.example.Marker", "m"}});
  EXPECT_EQ(
      session_->target_names(),
      (std::vector<std::string>{"TARGETS", "TIMESTAMP", "UTF8_STRING", "text/plain;charset=utf-8",
                                "STRING", "TEXT", "text/plain", "app.example.Marker"}));
  EXPECT_EQ(session_->small_value("app.example.Marker", 8), "m");
  EXPECT_TRUE(session_->text(4).text == "ours");
  EXPECT_EQ(session_->text(3).status, TextStatus::too_large);
}

}  // namespace
}  // namespace quivra_desktop_lib::platform::x11
