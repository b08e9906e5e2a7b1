/*
 * Tests the single-instance guard. The first claim on a run directory holds it and listens for
 * later launches. A later claim sends its arguments and working directory to the holder over a
 * socket in that directory and gets no guard back. The claim is free again once the holder lets
 * go, or when only a stale socket file is left, and a holder that never listens gives an error
 * rather than a hang. The handover message round-trips under a size cap, and the decoder refuses
 * anything that is not a whole message.
 */
#include "shell/gtk/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>

#include "shell/gtk/gui_harness.hpp"

namespace quivra_desktop_lib::shell::gtk {
namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(base_); }

  // Each test gets a fresh private directory, and TearDown removes it together with the run
  // directory below it.
  std::filesystem::path base_ = quivra_gtk_test::make_private_temp_dir("quivra-instance");
  std::filesystem::path directory_ = base_ / "run";
};

TEST_F(SingleInstanceTest, SecondLaunchHandsItsArgumentsToTheFirst) {
  auto first = SingleInstanceGuard::claim(directory_, {"quivra"}, "/");
  ASSERT_TRUE(first.has_value()) << first.error();
  // A guard and no handover: this claim holds the instance.
  ASSERT_TRUE(first->guard);
  EXPECT_FALSE(first->handed_over);

  std::promise<std::pair<std::vector<std::string>, std::string>> heard;
  // The listener fulfils the promise, which is waited on for at most 5 seconds below.
  first->guard->listen([&heard](std::vector<std::string> argv, std::string cwd) {
    heard.set_value({std::move(argv), std::move(cwd)});
  });
  // A lock is held per open file, so a second claim in this process stands for another launch.
  auto second = SingleInstanceGuard::claim(directory_, {"quivra", "--show", "Zürich"}, "/home/u");
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_TRUE(second->handed_over);
  EXPECT_FALSE(second->guard);
  auto got = heard.get_future();
  ASSERT_EQ(got.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const auto [argv, cwd] = got.get();
  EXPECT_EQ(argv, (std::vector<std::string>{"quivra", "--show", "Zürich"}));
  EXPECT_EQ(cwd, "/home/u");
}

TEST_F(SingleInstanceTest, ReleasedOrDeadInstanceLeavesTheClaimFree) {
  {
    auto first = SingleInstanceGuard::claim(directory_, {}, "/");
    ASSERT_TRUE(first && first->guard);
  }
  // Dropping the guard removes its socket file.
  EXPECT_FALSE(std::filesystem::exists(directory_ / "instance.sock"));
  // A socket file left by a process that died without cleaning up.
  const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (directory_ / "instance.sock").string();
  // The size + 1 copies the terminating NUL along with the path.
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  close(stale);

  auto again = SingleInstanceGuard::claim(directory_, {}, "/");
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_TRUE(again->guard);
}

TEST_F(SingleInstanceTest, HolderThatNeverListensIsReportedNotWaitedForever) {
  auto first = SingleInstanceGuard::claim(directory_, {}, "/");
  ASSERT_TRUE(first && first->guard);
  // Never listening: the socket accepts into its backlog but nobody answers.
  const auto started = std::chrono::steady_clock::now();
  auto second = SingleInstanceGuard::claim(directory_, {}, "/");
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), "The running Quivra did not take over this launch.");
  // The failing claim must give up in under 30 seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

TEST(HandoverMessageTest, RoundTripsAndRefusesWhatIsNotOne) {
  // "\xff" is not valid UTF-8, so it decodes as U+FFFD (EF BF BD).
  const std::vector<std::string> argv{"quivra", "a b", "\xff"};
  const auto decoded = decode_handover(encode_handover(argv, "/w"));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->first, (std::vector<std::string>{"quivra", "a b", "\xEF\xBF\xBD"}));
  EXPECT_EQ(decoded->second, "/w");

  // Arguments past the size budget are left out rather than making a message the reader drops.
  const std::vector<std::string> huge(100, std::string(1000, 'x'));
  const std::string message = encode_handover(huge, "/w");
  EXPECT_LE(message.size(), kMaxHandoverBytes);
  const auto trimmed = decode_handover(message);
  ASSERT_TRUE(trimmed.has_value());
  EXPECT_LT(trimmed->first.size(), huge.size());

  struct Row {
    std::string name;
    std::string message;
  };
  for (const Row& row : std::vector<Row>{{"not JSON", "hello"},
                                         {"no cwd", R"({"argv":[]})"},
                                         {"argument not text", R"({"argv":[1],"cwd":"/"})"},
                                         {"too large", std::string(kMaxHandoverBytes + 1, ' ')}}) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(decode_handover(row.message).has_value());
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::shell::gtk
