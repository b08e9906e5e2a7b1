// The Mode 2 watcher on the real X11 clipboard, with windows named by their WM_CLASS as Linux
// applications name theirs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app_handle.hpp"
#include "clipboard/mode2_watcher.hpp"
#include "platform/clipboard.hpp"
#include "platform/forwarding_desktop.hpp"
#include "platform/make_desktop_platform.hpp"
#include "platform/x11/child_process.hpp"
#include "platform/x11/scripted_owner.hpp"
#include "platform/x11/test_display.hpp"
#include "platform/x11/x11_desktop_platform.hpp"
#include "platform/x11/x11_session.hpp"
#include "shell/headless/headless_shell.hpp"
#include "state/desktop_state.hpp"
#include "support/fake_loopback_server.hpp"
#include "support/temp_dir.hpp"
#include "toast/toast_payload.hpp"

namespace quivra_desktop_lib::clipboard {
namespace {

using quivra_x11_test::ChildProcess;
using quivra_x11_test::eventually;
using quivra_x11_test::run_to_end;
using quivra_x11_test::TestWindows;

constexpr std::string_view kPayment = "Pay CH93 0076 2011 6238 5295 7 by Friday";
constexpr std::string_view kSafePayment = "Pay [IBAN_1] by Friday";

std::string clipboard_text() {
  return run_to_end(quivra_x11_test::xclip_paste()).output;
}

class X11LinuxApps : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = quivra_x11_test::gui_skip_reason()) GTEST_SKIP() << *why;
    Environment environment = Environment::with(
        {{"DISPLAY", quivra_x11_test::test_display_name()}, {"HOME", home_.path().string()}});
    // Nothing of ours listens there, so no test reaches a model server a developer runs.
    using quivra_test::unused_loopback_port;
    environment.loopback_ports = LoopbackPorts{unused_loopback_port(), unused_loopback_port(),
                                               unused_loopback_port(), unused_loopback_port()};
    auto platform = platform::make_desktop_platform(environment);
    ASSERT_TRUE(platform.has_value()) << platform.error();
    app_ = std::make_unique<AppHandle>(shell_, *platform, clock_, environment);
    state_ = std::make_shared<state::DesktopState>(clock_, app_->environment());
    app_->manage(state_);
    app_->manage(std::make_shared<toast::LastToastState>());
    lock_state(*state_)->tiers.tier2_gliner_enabled = false;
  }
  void TearDown() override { shell_->stop(); }

  // Ticks the watcher until the clipboard reads `expected`.
  bool ticks_until_clipboard_is(std::string_view expected) {
    return eventually([&] {
      watcher_tick(*app_, local_);
      return clipboard_text() == expected;
    });
  }

  // Ticks the watcher until it has taken in the copy on the clipboard now, and once more: the copy
  // is still there, and no block was counted since `blocks`. The copy's count.
  std::int64_t expect_copy_left(std::uint64_t blocks) {
    platform::DesktopPlatform& platform = app_->platform();
    const std::int64_t copied = platform.change_count();
    EXPECT_TRUE(eventually([&] {
      watcher_tick(*app_, local_);
      return local_.last_seen_count == copied;
    }));
    watcher_tick(*app_, local_);
    EXPECT_EQ(platform.change_count(), copied);
    EXPECT_FALSE(platform.item_types()->empty());
    EXPECT_EQ(lock_state(*state_)->counters.fail_closed_blocks, blocks);
    return copied;
  }

  std::shared_ptr<quivra_core::SimulatedClock> clock_ =
      std::make_shared<quivra_core::SimulatedClock>();
  std::shared_ptr<shell::headless::HeadlessShell> shell_ =
      std::make_shared<shell::headless::HeadlessShell>(clock_);
  quivra_desktop_lib::testing::TempDir home_;
  std::unique_ptr<AppHandle> app_;
  std::shared_ptr<state::DesktopState> state_;
  WatcherLocal local_;
};

TEST_F(X11LinuxApps, BrowserCopyIsScrubbedAndWriterGetsTheRealTextBack) {
  TestWindows windows;
  const unsigned long browser =
      windows.create({"firefox", std::nullopt, "Online banking - Mozilla Firefox"});
  const unsigned long writer =
      windows.create({"libreoffice-writer", std::nullopt, "Invoice.odt - LibreOffice Writer"});
  windows.activate(browser);
  local_ = watcher_init(*app_);

  {
    const ChildProcess copy(quivra_x11_test::xclip_copy(), kPayment);
    ASSERT_TRUE(eventually([] { return clipboard_text() == kPayment; }));
    EXPECT_TRUE(ticks_until_clipboard_is(kSafePayment));
  }
  EXPECT_EQ(lock_state(*state_)->history.front().source_identifier, "firefox");

  windows.activate(writer);
  EXPECT_TRUE(ticks_until_clipboard_is(kPayment));
  windows.activate(browser);
  EXPECT_TRUE(ticks_until_clipboard_is(kSafePayment));
}

// Right after a password manager was in front, a window the window manager does not manage (a
// launcher, a popup) takes the focus and no window is named: a copy made then is nobody's. It is
// scrubbed and recorded as the Desktop's, while the focus step keeps the password manager in front
// for as long as the focus passes through nothing (an hour here); the browser coming in front
// afterwards finds the Safe Twin.
TEST_F(X11LinuxApps, ACopyWhileNoWindowIsNamedIsTheDesktops) {
  platform::x11::SessionOptions options;
  options.focus_gap = std::chrono::hours(1);
  auto session = platform::x11::X11Session::open(quivra_x11_test::test_display_name(), options);
  ASSERT_TRUE(session.has_value()) << session.error();
  auto platform = std::make_shared<platform::x11::X11DesktopPlatform>(std::move(*session), "");
  app_ = std::make_unique<AppHandle>(shell_, platform, clock_, app_->environment());
  app_->manage(state_);
  app_->manage(std::make_shared<toast::LastToastState>());

  TestWindows windows;
  const unsigned long keeper =
      windows.create({"keepassxc", std::nullopt, "Passwords.kdbx - KeePassXC"});
  const unsigned long browser = windows.create({"firefox", std::nullopt, "Chat - Mozilla Firefox"});
  const auto in_front = [&] { return platform::frontmost_app(*platform).identifier; };
  windows.activate(keeper);
  ASSERT_TRUE(eventually([&] { return in_front() == "keepassxc"; }));
  local_ = watcher_init(*app_);

  windows.activate(0);
  {
    const ChildProcess copy(quivra_x11_test::xclip_copy(), kPayment);
    EXPECT_TRUE(ticks_until_clipboard_is(kSafePayment));
  }
  {
    const auto s = lock_state(*state_);
    ASSERT_FALSE(s->history.empty());
    EXPECT_EQ(s->history.front().source_app, "Desktop");
    EXPECT_EQ(s->history.front().source_identifier, "");
  }
  EXPECT_EQ(in_front(), "keepassxc");
  EXPECT_EQ(local_.last_front_identifier, "keepassxc");

  windows.activate(browser);
  EXPECT_TRUE(eventually([&] {
    watcher_tick(*app_, local_);
    return local_.last_front_identifier == "firefox";
  }));
  EXPECT_EQ(clipboard_text(), kSafePayment);
}

// Whatever form an application offers its text in, the watcher reads it, or clears what it
// cannot read (a markup, a plain form that gives nothing, an owner that lists no targets or too
// many and gives no text in the forms then asked); only a route that lets everything through
// keeps such a copy. A copy whose plain forms are all blank is a blank copy, and stays, as does an
// image whose owner gives no text when asked.
TEST_F(X11LinuxApps, EveryTextFormIsScrubbedOrCleared) {
  using quivra_x11_test::Reply;
  const std::string utf8 =
      "Gr\xC3\xBC"
      "ezi, mail anna.meier@example.ch iban CH93 0076 2011 6238 5295 7";
  const std::string latin1 =
      "Gr\xFC"
      "ezi, mail anna.meier@example.ch iban CH93 0076 2011 6238 5295 7";
  const std::string safe =
      "Gr\xC3\xBC"
      "ezi, mail [EMAIL_1] iban [IBAN_1]";
  const auto offer = [](std::string bytes) {
    Reply reply;
    reply.bytes = std::move(bytes);
    return reply;
  };
  Reply refused;
  refused.mode = Reply::Mode::refuse;
  // More targets than a read takes, the ones named after them past the cut.
  const auto cut_before = [](std::vector<std::string> names) {
    Reply targets;
    targets.atoms.assign(1024, "INTEGER");
    targets.atoms.insert(targets.atoms.end(), names.begin(), names.end());
    return targets;
  };
  // An image alone, by its owner's list.
  Reply image_listed;
  image_listed.atoms = {"TARGETS", "TIMESTAMP", "image/png"};
  enum class End { scrubbed, cleared, left };
  struct Row {
    std::string name;
    std::string source;
    std::map<std::string, Reply> script;
    End end;
  };
  const std::vector<Row> rows = {
      {"TEXT", "firefox", {{"TEXT", offer(utf8)}}, End::scrubbed},
      {"COMPOUND_TEXT", "firefox", {{"COMPOUND_TEXT", offer(latin1)}}, End::scrubbed},
      {"text/plain in Latin-1", "firefox", {{"text/plain", offer(latin1)}}, End::scrubbed},
      {"text/plain;charset=UTF-8",
       "firefox",
       {{"text/plain;charset=UTF-8", offer(utf8)}},
       End::scrubbed},
      {"STRING", "firefox", {{"STRING", offer(latin1)}}, End::scrubbed},
      {"UTF8_STRING", "firefox", {{"UTF8_STRING", offer(utf8)}}, End::scrubbed},
      {"text/html alone", "firefox", {{"text/html", offer("<p>" + utf8 + "</p>")}}, End::cleared},
      {"application/json alone",
       "firefox",
       {{"application/json", offer(R"({"mail":"anna.meier@example.ch"})")}},
       End::cleared},
      {"UTF8_STRING listed but refused", "firefox", {{"UTF8_STRING", refused}}, End::cleared},
      // An empty spreadsheet cell: a newline beside its HTML table.
      {"blank UTF8_STRING beside text/html",
       "firefox",
       {{"UTF8_STRING", offer("\n")}, {"text/html", offer("<table><td>" + utf8 + "</td></table>")}},
       End::left},
      {"TARGETS and every form asked refused", "firefox", {{"TARGETS", refused}}, End::cleared},
      {"TARGETS refused, UTF8_STRING given",
       "firefox",
       {{"TARGETS", refused}, {"UTF8_STRING", offer(utf8)}},
       End::scrubbed},
      {"text only as text/html past the cut",
       "firefox",
       {{"TARGETS", cut_before({"text/html"})}, {"text/html", offer("<p>" + utf8 + "</p>")}},
       End::cleared},
      {"blank UTF8_STRING, COMPOUND_TEXT past the cut",
       "firefox",
       {{"TARGETS", cut_before({"UTF8_STRING", "COMPOUND_TEXT"})},
        {"UTF8_STRING", offer(" ")},
        {"text/plain;charset=utf-8", offer(" ")},
        {"STRING", offer(" ")},
        {"COMPOUND_TEXT", offer(latin1)}},
       End::cleared},
      {"TARGETS refused for a trusted editor",
       "libreoffice-writer",
       {{"TARGETS", refused}},
       End::left},
      {"blank UTF8_STRING alone", "firefox", {{"UTF8_STRING", offer(" \n ")}}, End::left},
      {"text/html and an image",
       "firefox",
       {{"text/html", offer("<img alt=\"" + utf8 + "\">")}, {"image/png", offer("\x89PNG")}},
       End::left},
      // Text all the same to whoever asks for it as programs paste, without looking at the list.
      {"image listed alone, UTF8_STRING given",
       "firefox",
       {{"TARGETS", image_listed}, {"image/png", offer("\x89PNG")}, {"UTF8_STRING", offer(utf8)}},
       End::scrubbed},
      {"image listed alone, every form asked refused",
       "firefox",
       {{"TARGETS", image_listed}, {"image/png", offer("\x89PNG")}},
       End::left},
      {"text/html for a trusted editor",
       "libreoffice-writer",
       {{"text/html", offer("<p>" + utf8 + "</p>")}},
       End::left},
  };
  TestWindows windows;
  platform::DesktopPlatform& platform = app_->platform();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    windows.activate(windows.create({row.source, std::nullopt, row.name}));
    ASSERT_TRUE(eventually([&] {
      const auto front = platform.front_app();
      return front && front->bundle_id == row.source;
    }));
    local_ = watcher_init(*app_);
    const std::uint64_t blocks = lock_state(*state_)->counters.fail_closed_blocks;
    const std::int64_t before = platform.change_count();
    auto owner = std::make_optional<quivra_x11_test::ScriptedOwner>(row.script);
    ASSERT_TRUE(owner->owns());
    ASSERT_TRUE(eventually([&] { return platform.change_count() != before; }));

    switch (row.end) {
      case End::scrubbed:
        EXPECT_TRUE(ticks_until_clipboard_is(safe));
        EXPECT_EQ(lock_state(*state_)->history.front().real_text,
                  "Gr\xC3\xBC"
                  "ezi, mail anna.meier@example.ch iban CH93 0076 2011 6238 5295 7");
        break;
      case End::cleared:
        EXPECT_TRUE(eventually([&] {
          watcher_tick(*app_, local_);
          return lock_state(*state_)->counters.fail_closed_blocks == blocks + 1;
        }));
        EXPECT_EQ(lock_state(*state_)->last_event_summary,
                  "Fail-closed: Mode 2 cleared clipboard with no readable text form");
        EXPECT_TRUE(platform.item_types()->empty());
        break;
      case End::left: {
        const std::int64_t copied = expect_copy_left(blocks);
        // The owner's end moves the count too, before the next row's copy.
        owner.reset();
        ASSERT_TRUE(eventually([&] { return platform.change_count() != copied; }));
        break;
      }
    }
  }
}

// An image or files copied as programs copy them hold no text: the copy stays as it is, and its
// owner serves the next reader whole. xclip sends its one form whatever is asked, a large one in
// pieces (INCR), and serves one reader at a time; GTK refuses the forms it does not list and
// encodes its image anew for each reader.
TEST_F(X11LinuxApps, ImageAndFileCopiesAreLeftWhole) {
  const auto image = [](std::size_t size) {
    std::string bytes = "\x89PNG\r\n\x1a\n";
    bytes.reserve(size);
    for (std::uint32_t state = 2463534242u; bytes.size() < size;) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      bytes.push_back(static_cast<char>(state));
    }
    return bytes;
  };
  const auto gtk_copy = [](const std::string& what, const std::string& argument) {
    return std::vector<std::string>{QUIVRA_GTK_CLIPBOARD_PEER, what, argument};
  };
  struct Row {
    std::string name;
    std::vector<std::string> copy;
    std::string input;
    std::string paste_target;
    // What the next reader gets, exactly; or, for an image GTK encodes, any whole PNG.
    std::string pasted;
    bool any_whole_png = false;
  };
  const auto xclip_image = [&](std::string name, std::size_t size) {
    const std::string png = image(size);
    return Row{std::move(name), quivra_x11_test::xclip_copy("image/png"), png, "image/png", png};
  };
  const std::vector<Row> rows = {
      xclip_image("xclip image, 300 KB", 300'000),
      xclip_image("xclip image, 700 KB", 700'000),
      xclip_image("xclip image, 1.5 MB by INCR", 1'500'000),
      xclip_image("xclip image, 6 MB by INCR", 6'000'000),
      {"GTK image", gtk_copy("image", "32"), "", "image/png", "", true},
      {"GTK image past the cap", gtk_copy("image", "600"), "", "image/png", "", true},
      {"GTK files", gtk_copy("files", "file:///tmp/Offer.pdf"), "", "text/uri-list",
       "file:///tmp/Offer.pdf\r\n"},
  };
  TestWindows windows;
  windows.activate(windows.create({"firefox", std::nullopt, "Images"}));
  platform::DesktopPlatform& platform = app_->platform();
  ASSERT_TRUE(eventually([&] {
    const auto front = platform.front_app();
    return front && front->bundle_id == "firefox";
  }));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    local_ = watcher_init(*app_);
    const std::uint64_t blocks = lock_state(*state_)->counters.fail_closed_blocks;
    const std::int64_t before = platform.change_count();
    auto copier = std::make_optional<ChildProcess>(row.copy, row.input);
    ASSERT_TRUE(eventually([&] { return platform.change_count() != before; }));
    const std::int64_t copied = expect_copy_left(blocks);
    const std::string pasted = run_to_end(quivra_x11_test::xclip_paste(row.paste_target)).output;
    if (row.any_whole_png) {
      EXPECT_TRUE(pasted.starts_with("\x89PNG") &&
                  pasted.ends_with(std::string_view("IEND\xAE\x42\x60\x82", 8)));
    } else {
      EXPECT_TRUE(pasted == row.pasted) << pasted.size() << " bytes pasted";
    }
    EXPECT_EQ(platform.change_count(), copied);
    // Its end moves the count too, before the next row's copy.
    copier.reset();
    ASSERT_TRUE(eventually([&] { return platform.change_count() != copied; }));
  }
}

// An owner that takes the clipboard again before it answers any request changes it under every
// read. The watcher on its own thread tries again on its ticks only, not on each change it saw
// meanwhile, and once reads have failed for the owner's time limit it clears the copy.
TEST_F(X11LinuxApps, AnOwnerThatRetakesTheClipboardIsClearedWithoutSpinning) {
  using quivra_x11_test::Reply;
  TestWindows windows;
  windows.activate(windows.create({"firefox", std::nullopt, "Online banking"}));
  ASSERT_TRUE(eventually([&] {
    const auto front = app_->platform().front_app();
    return front && front->bundle_id == "firefox";
  }));
  // Only the tick's focus step asks for the front application while no read succeeds.
  auto counting = std::make_shared<platform::testing::ForwardingDesktop>(app_->platform());
  std::atomic<int> front_checks = 0;
  AppHandle app(shell_, counting, clock_, app_->environment());
  app.manage(state_);
  app.manage(std::make_shared<toast::LastToastState>());
  WatcherLocal local = watcher_init(app);
  counting->before_front_app = [&] { ++front_checks; };

  Reply targets;
  targets.mode = Reply::Mode::retake;
  targets.atoms = {"TARGETS", "UTF8_STRING"};
  Reply text;
  text.mode = Reply::Mode::retake;
  text.bytes = kPayment;
  const quivra_x11_test::ScriptedOwner owner({{"TARGETS", targets}, {"UTF8_STRING", text}});
  ASSERT_TRUE(owner.owns());
  {
    std::jthread watcher([&](std::stop_token stop) {
      run_mode2_watcher(app, local, kWatcherInterval, std::move(stop));
    });
    // The focus step runs on the ticks between the reads.
    EXPECT_TRUE(eventually([&] { return front_checks >= 5; }));
    clock_->advance(kOwnerAnswerLimit);
    EXPECT_TRUE(eventually([&] { return lock_state(*state_)->counters.fail_closed_blocks == 1; }));
  }
  // A read asks the owner a few times at most, and reads come with ticks.
  EXPECT_LE(owner.total_requests(), 4 * (front_checks + 1));
  EXPECT_EQ(lock_state(*state_)->last_event_summary,
            "Fail-closed: Mode 2 cleared unreadable clipboard (owner did not answer)");
  EXPECT_TRUE(lock_state(*state_)->history.empty());
  EXPECT_EQ(clipboard_text(), "");
}

}  // namespace
}  // namespace quivra_desktop_lib::clipboard
