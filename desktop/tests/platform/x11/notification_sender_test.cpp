/*
 * Checks NotificationSender in two ways. A table of title, subtitle and body is compared with the
 * exact argument list notification_arguments builds, and a post runs a shell script in place of
 * notify-send. The script writes argv.tmp and renames it to argv, so the test sees the file only
 * once it is complete. The test checks that post returned before the script could finish, then
 * reads the script's arguments and looks for its pid under /proc.
 */
#include "platform/x11/notification_sender.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "platform/x11/test_display.hpp"

namespace quivra_desktop_lib::platform::x11 {
namespace {

using quivra_x11_test::eventually;

TEST(NotificationArguments, EachPartIsCutCleanedAndTheBodyEscaped) {
  struct Row {
    std::string name;
    std::string title;
    std::string subtitle;
    std::string body;
    std::vector<std::string> expected;
  };
  const std::string title_180 = std::string(179, 'a') + "\xC3\xA9";
  // In the last row the title is cut to title_180, whose 179 letters and two-byte é count as 180
  // characters. The subtitle's 90 tabs and 100 b's are cut to 180 characters, 90 tabs and 90 b's,
  // and dropping the tabs leaves 90 b's.
  const std::vector<Row> rows = {
      {"plain parts",
       "PII Removed",
       "Firefox",
       "2 token(s) scrubbed",
       {"--app-name=Quivra", "--", "Quivra \u00B7 PII Removed", "Firefox\n2 token(s) scrubbed"}},
      {"shell syntax stays literal, line break dropped",
       "-\"quoted\" $(id); `id`\nnext",
       "",
       "",
       {"--app-name=Quivra", "--", "Quivra \u00B7 -\"quoted\" $(id); `id`next", "\n"}},
      {"markup in subtitle and body escaped",
       "<b>&",
       "<b>&",
       "a > b & c",
       {"--app-name=Quivra", "--", "Quivra \u00B7 <b>&", "&lt;b&gt;&amp;\na &gt; b &amp; c"}},
      {"cut at 180 characters, counted before controls are dropped",
       title_180 + "tail",
       std::string(90, '\t') + std::string(100, 'b'),
       "",
       {"--app-name=Quivra", "--", "Quivra \u00B7 " + title_180, std::string(90, 'b') + "\n"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(notification_arguments(row.title, row.subtitle, row.body), row.expected);
  }
}

// A stand-in for notify-send that waits for a go file, then records its argv (NUL-separated) and
// its pid.
class NotificationProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quivra-notify-XXXXXX").string();
    // mkdtemp replaces XXXXXX in place, which std::string's writable data() allows.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    program_ = directory_ / "notify-send";
    // The temporary stream is closed at the end of the statement, before the mode is set and
    // before the script can run.
    std::ofstream(program_) << "#!/bin/sh\n"
                               "dir=$(dirname \"$0\")\n"
                               "while [ ! -e \"$dir/go\" ]; do sleep 0.01; done\n"
                               "printf '%s\\0' \"$@\" > \"$dir/argv.tmp\"\n"
                               "echo $$ > \"$dir/pid\"\n"
                               "mv \"$dir/argv.tmp\" \"$dir/argv\"\n";
    // owner_all replaces the whole mode with read, write and execute for the owner only.
    std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  std::string read(const std::string& name) const {
    std::ifstream file(directory_ / name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  std::filesystem::path directory_;
  std::filesystem::path program_;
};

TEST_F(NotificationProgram, GetsExactlyTheArgumentsWithoutWaitingOrLeavingAZombie) {
  const NotificationSender sender(program_.string());
  // The program cannot finish before the go file exists, so a sender that waited would hang here.
  auto posted =
      std::async(std::launch::async, [&] { sender.post("-$(id); \"x\"", "Firefox", "<b>&"); });
  // post must return within 10 seconds even though the script is still looping.
  ASSERT_EQ(posted.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  std::ofstream(directory_ / "go").put('\n');

  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(directory_ / "argv"); }));
  const std::string expected = std::string("--app-name=Quivra") + '\0' + "--" + '\0' +
                               "Quivra \u00B7 -$(id); \"x\"" + '\0' + "Firefox\n&lt;b&gt;&amp;" +
                               '\0';
  EXPECT_EQ(read("argv"), expected);
  // echo ends the pid with a newline, which is cut off here.
  const std::string pid = read("pid").substr(0, read("pid").find('\n'));
  ASSERT_FALSE(pid.empty());
  // Reaped: the process entry disappears instead of lingering as a zombie.
  EXPECT_TRUE(eventually([&] { return !std::filesystem::exists("/proc/" + pid); }));
}

}  // namespace
}  // namespace quivra_desktop_lib::platform::x11
