// The GTK shell's tray, global shortcuts, single instance and termination, on the shell the
// program's main runs and on child processes of this program.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>

#include "shell/gtk/gui_harness.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// Handed to posix_spawn so each child gets this process's environment unchanged.
extern char** environ;

namespace quivra_desktop_lib::shell::gtk {
namespace {

using quivra_gtk_test::eventually;
using quivra_gtk_test::shared_shell;
using quivra_gtk_test::stub_log;

// Runs `f` on the shell's loop through post() and blocks the calling thread until the returned
// future has f's result, which it then returns by value.
template <typename F>
auto on_loop(F f) {
  // The promise sits behind a shared pointer because a lambda capturing a promise directly would
  // be move-only; this way the posted closure stays copyable and still sets the one promise.
  auto done = std::make_shared<std::promise<decltype(f())>>();
  auto result = done->get_future();
  shared_shell()->post([f = std::move(f), done]() mutable { done->set_value(f()); });
  return result.get();
}

// A child process of this program; its standard output (and with `with_errors` its standard
// error) comes through `out`.
struct Child {
  pid_t pid = -1;
  int out = -1;
};

// Starts this same test program with `args` after its own path as argv[0]. The write end of a
// fresh pipe becomes the child's stdout (and stderr when asked), and the read end is closed in the
// child. If pipe() fails, the Child has pid -1 and out -1. If only the spawn fails, pid is -1 but
// `out` still holds an open read end.
Child spawn_self(const std::vector<std::string>& args, bool with_errors = false) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  if (with_errors) posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  const std::string program = quivra_gtk_test::test_program().string();
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // data() gives a writable char* since C++17; `all` must outlive the posix_spawn call, which it
  // does.
  for (auto& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  Child child;
  if (posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    child.pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its copy of the write end, so only the child and whatever it starts can still
  // write to the pipe.
  close(pipe_fds[1]);
  child.out = pipe_fds[0];
  return child;
}

// The child's exit status, or -1 when it did not exit normally in time.
int wait_for_exit(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(60)) {
  int status = 0;
  const bool ended = eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit);
  // On timeout the child is killed and reaped with a blocking wait, so no zombie is left; -1 then.
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  // A child ended by a signal also gives -1, never its raw status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the child printed READY within a minute.
bool wait_for_ready(const Child& child) {
  std::string out;
  return eventually(
      [&] {
        char buffer[64];
        pollfd ready_fd{child.out, POLLIN, 0};
        if (poll(&ready_fd, 1, 0) > 0) {
          const ssize_t got = read(child.out, buffer, sizeof(buffer));
          if (got > 0) out.append(buffer, static_cast<std::size_t>(got));
        }
        return out.find("READY\n") != std::string::npos;
      },
      std::chrono::seconds(60));
}

// What the child wrote and the pipe still holds; once it has exited, all it wrote after the last
// read (its own helpers may keep the pipe open, so no end of file is waited for).
std::string read_rest(int out) {
  std::string rest;
  char buffer[4096];
  pollfd readable{out, POLLIN, 0};
  while (poll(&readable, 1, 0) > 0 && (readable.revents & POLLIN) != 0) {
    const ssize_t got = read(out, buffer, sizeof buffer);
    if (got <= 0) break;
    rest.append(buffer, static_cast<std::size_t>(got));
  }
  return rest;
}

// Separators carry an id but an empty label; the tray lists each one as "-", as the expected
// contents below show.
std::vector<TrayMenuEntry> sample_menu() {
  using Kind = TrayMenuEntry::Kind;
  return {{Kind::item, "open", "Open Quivra Workbench"},
          {Kind::item, "history", "Quick-Paste HUD (Ctrl+Shift+H)"},
          {Kind::separator, "separator-1", ""},
          {Kind::item, "toggle", "Toggle Shield Armed"},
          {Kind::separator, "separator-2", ""},
          {Kind::item, "quit", "Quit Quivra (Zeroize RAM)"}};
}

TEST(GuiDesktopTest, TrayWorksWithoutATrayHostOrSessionBus) {
  QUIVRA_REQUIRE_SHELL();
  auto& shell = *shared_shell();
  TraySpec spec;
  spec.id = "quivra-tray";
  spec.tooltip = "Quivra — Local Zero-Egress PII & Secret Shield";
  // A 2 by 1 icon with eight bytes, that is four bytes per pixel.
  spec.icon = TrayIcon{2, 1, {20, 20, 30, 255, 0, 0, 0, 0}};
  spec.menu = sample_menu();
  spec.menu_on_left_click = false;
  spec.on_menu = [](const std::string& id) { stub_log().add("menu " + id); };
  const auto created = on_loop([&] { return shell.create_tray(spec); });
  ASSERT_TRUE(created.has_value()) << created.error();
  // Creating the tray writes the icon as a PNG into the shared runtime directory.
  EXPECT_TRUE(std::filesystem::exists(quivra_gtk_test::shared_runtime_directory() /
                                      "quivra-tray-icon.png"));
  const auto contents = shell.tray_contents().get();
  ASSERT_TRUE(contents.has_value());
  EXPECT_EQ(contents->first, spec.tooltip);
  EXPECT_EQ(contents->second, (std::vector<std::string>{
                                  "Open Quivra Workbench", "Quick-Paste HUD (Ctrl+Shift+H)", "-",
                                  "Toggle Shield Armed", "-", "Quit Quivra (Zeroize RAM)"}));

  // A tooltip change for another tray leaves ours alone; ours shows as the indicator's title.
  shell.set_tray_tooltip("another-tray", "not ours");
  EXPECT_EQ(shell.tray_contents().get()->first, spec.tooltip);
  shell.set_tray_tooltip("quivra-tray", "Quivra \u2014 Clipboard protection is off: test");
  EXPECT_EQ(shell.tray_contents().get()->first, "Quivra \u2014 Clipboard protection is off: test");
  shell.set_tray_tooltip("quivra-tray", spec.tooltip);
  EXPECT_EQ(shell.tray_contents().get()->first, spec.tooltip);

  // Each activation of "toggle" answers true and logs once, so exactly two log lines are awaited
  // below.
  EXPECT_TRUE(shell.activate_tray_item("toggle").get());
  EXPECT_TRUE(shell.activate_tray_item("toggle").get());
  // A separator's id and an unknown id both answer false and log nothing, or the count would pass
  // 2.
  EXPECT_FALSE(shell.activate_tray_item("separator-1").get());
  EXPECT_FALSE(shell.activate_tray_item("nothing").get());
  EXPECT_TRUE(eventually([] { return stub_log().count("menu toggle") == 2; }));

  // The shell holds one tray at most; a second create fails with this exact message.
  const auto second = on_loop([&] { return shell.create_tray(spec); });
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), "A tray exists already.");
}

// Another X client of the display, grabbing keys and typing through XTest.
class OtherClient {
 public:
  OtherClient() : display_(XOpenDisplay(nullptr)) {}
  // Releases every key grab this client made on the root window before closing.
  ~OtherClient() {
    if (display_ == nullptr) return;
    XUngrabKey(display_, AnyKey, AnyModifier, DefaultRootWindow(display_));
    XCloseDisplay(display_);
  }
  OtherClient(const OtherClient&) = delete;
  OtherClient& operator=(const OtherClient&) = delete;

  [[nodiscard]] bool open() const { return display_ != nullptr; }
  // XSync makes the grab land on the server before the shell tries to register the same key.
  void grab(KeySym key, unsigned int modifiers) {
    XGrabKey(display_, XKeysymToKeycode(display_, key), modifiers, DefaultRootWindow(display_),
             True, GrabModeAsync, GrabModeAsync);
    XSync(display_, False);
  }
  // Presses Control, Shift and the key in that order, then releases them in reverse, so the key
  // arrives with both modifiers held.
  void type_with_ctrl_shift(KeySym key) {
    const KeyCode keys[] = {XKeysymToKeycode(display_, XK_Control_L),
                            XKeysymToKeycode(display_, XK_Shift_L),
                            XKeysymToKeycode(display_, key)};
    for (const KeyCode code : keys) XTestFakeKeyEvent(display_, code, True, CurrentTime);
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) {
      XTestFakeKeyEvent(display_, *it, False, CurrentTime);
    }
    XSync(display_, False);
  }

 private:
  Display* display_;
};

TEST(GuiDesktopTest, ShortcutsRegisterExceptOneAnotherClientHoldsAndAnswerKeys) {
  QUIVRA_REQUIRE_SHELL();
  auto& shell = *shared_shell();
  OtherClient other;
  ASSERT_TRUE(other.open());
  // Ctrl+Shift+V is now held by another client, which the first row expects to fail.
  other.grab(XK_v, ControlMask | ShiftMask);

  const auto handler = [&shell](const ShortcutEvent& event) {
    stub_log().add("shortcut " + event.accelerator +
                   (event.state == ShortcutState::pressed ? " pressed" : " released"));
    if (event.keys.key == "H") shell.show("hud");
  };
  struct Row {
    std::string accelerator;
    std::optional<std::string> error;
  };
  // Rows are registered in order. "Ctrl+Shift+h" clashes with the earlier CmdOrCtrl+Shift+H, and
  // the error message names the key in upper case. "Hyper" is not a known key.
  const std::vector<Row> rows = {
      {"CmdOrCtrl+Shift+V", "Ctrl+Shift+V is taken by another program."},
      {"CmdOrCtrl+Shift+R", std::nullopt},
      {"CmdOrCtrl+Shift+H", std::nullopt},
      {"Ctrl+Shift+h", "The shortcut Ctrl+Shift+H is registered already."},
      {"CmdOrCtrl+Hyper+H", R"(Invalid accelerator "CmdOrCtrl+Hyper+H": unknown key "Hyper".)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.accelerator);
    const auto registered =
        on_loop([&] { return shell.register_shortcut(row.accelerator, handler); });
    // Registration succeeds exactly when the row expects no error.
    ASSERT_EQ(registered.has_value(), !row.error.has_value());
    if (row.error) {
      EXPECT_EQ(registered.error(), *row.error);
    }
  }

  shell.hide("hud");
  // A real key press on the display. The handler opens the quick-paste window for key "H".
  other.type_with_ctrl_shift(XK_h);
  EXPECT_TRUE(eventually([] { return stub_log().contains("shortcut CmdOrCtrl+Shift+H pressed"); }));
  EXPECT_TRUE(eventually([&] { return shell.window_facts("hud").get().mapped; }));
  // Checked at once after the wait above, so it only asserts that no release line had arrived by
  // then.
  EXPECT_FALSE(stub_log().contains("shortcut CmdOrCtrl+Shift+H released"));
  shell.hide("hud");
}

TEST(GuiDesktopTest, SecondLaunchExitsAndBringsMainForward) {
  QUIVRA_REQUIRE_SHELL();
  auto& shell = *shared_shell();
  shell.hide("main");
  ASSERT_TRUE(eventually([&] { return !shell.window_facts("main").get().mapped; }));
  const std::string directory = quivra_gtk_test::shared_runtime_directory().string();
  // The child asks the running instance to come forward and exits. The shell logs its arguments
  // and a working directory starting with "/".
  const Child child = spawn_self({"--second-launch", directory, "--x"});
  ASSERT_GT(child.pid, 0);
  // Exit status 0 is expected, and the main window is hidden beforehand, so mapping it can only
  // come from the second launch.
  EXPECT_EQ(wait_for_exit(child.pid), 0);
  close(child.out);
  EXPECT_TRUE(eventually([&] { return shell.window_facts("main").get().mapped; }));
  EXPECT_TRUE(shell.is_visible("main"));
  const auto lines = stub_log().snapshot();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.starts_with("second --second-launch " + directory + " --x in /");
  }));
}

TEST(GuiDesktopTest, TerminationSignalEndsTheRunThroughTheExitHandlers) {
  QUIVRA_REQUIRE_SHELL();
  // A private directory per run. The child keeps its runtime files under "run" and is expected to
  // delete the marker as it quits.
  const auto directory = quivra_gtk_test::make_private_temp_dir("quivra-gtk-app");
  const auto marker = directory / "marker";
  { std::ofstream(marker) << "x"; }
  // stderr is captured too, so the quit line below can be read whichever stream it goes to.
  const Child child = spawn_self({"--app", (directory / "run").string(), marker.string()}, true);
  ASSERT_GT(child.pid, 0);
  EXPECT_TRUE(wait_for_ready(child));
  // The instance socket exists while the child runs; its removal afterwards, with the marker's,
  // shows the exit handlers ran.
  EXPECT_TRUE(std::filesystem::exists(directory / "run" / "instance.sock"));
  // Status 0 after SIGTERM means the signal was turned into an ordinary quit rather than a default
  // signal death, which wait_for_exit would report as -1.
  kill(child.pid, SIGTERM);
  EXPECT_EQ(wait_for_exit(child.pid), 0);
  // A clean quit all the same, which only its line tells from one the user asked for.
  EXPECT_NE(read_rest(child.out).find("quivra: quitting on SIGTERM\n"), std::string::npos);
  close(child.out);
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_FALSE(std::filesystem::exists(directory / "run" / "instance.sock"));
  std::filesystem::remove_all(directory);
}

TEST(GuiDesktopTest, TrayQuitEndsWithStatusZeroEveryTime) {
  QUIVRA_REQUIRE_SHELL();
  const auto directory = quivra_gtk_test::make_private_temp_dir("quivra-gtk-quit");
  // Each run quits with the quick-paste and alert windows up and the alert still being revealed.
  for (int run = 1; run <= 5; ++run) {
    SCOPED_TRACE(run);
    // Recreated each run, since a successful run deletes it.
    const auto marker = directory / "marker";
    { std::ofstream(marker) << "x"; }
    const Child child =
        spawn_self({"--tray-quit-app", (directory / "run").string(), marker.string()});
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(wait_for_ready(child));
    // SIGUSR1 is what makes the child in this mode quit through its tray path; status 0 and a
    // removed marker are expected every time.
    kill(child.pid, SIGUSR1);
    EXPECT_EQ(wait_for_exit(child.pid), 0);
    close(child.out);
    EXPECT_FALSE(std::filesystem::exists(marker));
  }
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace quivra_desktop_lib::shell::gtk
