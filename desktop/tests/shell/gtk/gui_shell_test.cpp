// The GTK shell's windows, pages and page bridge, on the shell the program's main runs.
#include <gtest/gtest.h>

#include <thread>

#include "shell/gtk/gui_harness.hpp"

namespace quivra_desktop_lib::shell::gtk {
namespace {

using quivra_gtk_test::eventually;
using quivra_gtk_test::page_script;
using quivra_gtk_test::shared_shell;
using quivra_gtk_test::stub_log;

// The labels that the per-page loops below visit; "late" is not among them, because its page is
// only loaded when it is first shown (see APageLeftForTheFirstShowingStartsThen).
const std::vector<std::string> kLabels = {"main", "hud", "toast"};

// Compares each window's existence, visibility, decoration, transparency, loaded URI and size with
// its row, then checks that "settings" has no window and that a primary monitor is found.
TEST(GuiWindowsTest, TheThreeWindowsAreMadeAsTheirRecordsSay) {
  QUIVRA_REQUIRE_SHELL();
  auto& shell = *shared_shell();
  // One expected window; `shown` is its visibility at start, and `transparent` stands for both an
  // RGBA visual and an app-paintable window.
  struct Row {
    std::string label;
    bool shown;
    bool decorated;
    bool transparent;
    std::string uri;
    int width;
    int height;
  };
  const std::vector<Row> rows = {
      {"main", true, true, false, "quivra://app/index.html", 1240, 820},
      {"hud", false, false, false, "quivra://app/?mode=hud", 560, 460},
      {"toast", false, false, true, "quivra://app/?mode=toast", 456, 184},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_TRUE(shell.window_exists(row.label));
    EXPECT_EQ(shell.is_visible(row.label), row.shown);
    // A window shown at start is veiled, and so undecorated, until its page has drawn.
    ASSERT_TRUE(eventually([&] {
      // The facts are read again on every poll, because mapping and decoration settle after the
      // call; the main window passes only once its page has drawn and its decorations are back.
      const GtkWindowFacts facts = shell.window_facts(row.label).get();
      return facts.mapped == row.shown && facts.decorated == row.decorated;
    }));
    // Read once more after the wait, so the remaining checks see the settled state.
    const GtkWindowFacts facts = shell.window_facts(row.label).get();
    // Only the toast row is transparent, so only the toast window needs both an RGBA visual and
    // app_paintable.
    EXPECT_EQ(facts.rgba_visual, row.transparent);
    EXPECT_EQ(facts.app_paintable, row.transparent);
    EXPECT_EQ(facts.uri, row.uri);
    EXPECT_EQ(facts.width, row.width);
    EXPECT_EQ(facts.height, row.height);
  }
  // No row names "settings", so no window by that name may exist.
  EXPECT_FALSE(shell.window_exists("settings"));
  EXPECT_TRUE(shell.primary_monitor().has_value());
}

TEST(GuiWindowsTest, EachPageLoadsFromTheEmbeddedTableUnderThePolicy) {
  QUIVRA_REQUIRE_SHELL();
  for (const std::string& label : kLabels) {
    SCOPED_TRACE(label);
    // The module script ran and the stylesheet applies (both served with their types), the query
    // stayed for the page, and an inline script added later is stopped by the policy.
    const auto page = page_script(label, R"(
      const inline = document.createElement('script');
      inline.textContent = 'window.__inlineRan = true;';
      document.head.appendChild(inline);
      await new Promise((resolve) => setTimeout(resolve, 50));
      const root = document.getElementById('root');
      return [root.textContent, getComputedStyle(root, '::before').content, location.search,
              window.__inlineRan === true];)");
    // On failure, the harness's error text is printed with the assertion.
    ASSERT_TRUE(page.has_value()) << page.error();
    // For example, "hud" expects the query "?mode=hud", while "main" loads index.html with no
    // query.
    const std::string query = label == "main" ? "" : "?mode=" + label;
    // The answer comes back as a JSON array; the CSS content is itself a quoted string, hence the
    // escaped quotes, and the final false means the policy blocked the inline script.
    EXPECT_EQ(*page, R"(["Quivra fixture · Zürich — 東京","\"§ — ✓\"",")" + query + R"(",false])");
  }
}

TEST(GuiWindowsTest, APageLeftForTheFirstShowingStartsThen) {
  QUIVRA_REQUIRE_SHELL();
  auto& shell = *shared_shell();
  // Events sent before the page exists reach no page and harm nothing.
  EXPECT_TRUE(shell.emit("quivra://history-updated", "early").has_value());
  GtkWindowFacts facts = shell.window_facts("late").get();
  EXPECT_TRUE(facts.exists);
  EXPECT_FALSE(facts.mapped);
  // An empty URI means no page has been loaded into the window yet.
  EXPECT_EQ(facts.uri, "");

  shell.show("late");
  ASSERT_TRUE(eventually([&] { return shell.window_facts("late").get().mapped; }));
  facts = shell.window_facts("late").get();
  // Showing it loads the same URI as the hud window.
  EXPECT_EQ(facts.uri, "quivra://app/?mode=hud");
  const auto drawn = page_script("late", "return document.getElementById('root').textContent;");
  ASSERT_TRUE(drawn.has_value()) << drawn.error();
  EXPECT_EQ(*drawn, R"("Quivra fixture · Zürich — 東京")");
  // It is hidden again, so later tests on the same shared shell find it unmapped.
  shell.hide("late");
  EXPECT_TRUE(eventually([&] { return !shell.window_facts("late").get().mapped; }));
}

TEST(GuiWindowsTest, PagesCannotLeaveTheOriginOrOpenWindows) {
  QUIVRA_REQUIRE_SHELL();
  // window.open returns null when the new window is refused.
  const auto opened = page_script("main", "return window.open('http://127.0.0.1:9/') === null;");
  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_EQ(*opened, "true");
  (void)page_script("toast", "location.href = 'http://127.0.0.1:9/elsewhere'; return true;");
  // Leaves 300 ms for a navigation to happen, if one were let through.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(shared_shell()->window_facts("toast").get().uri, "quivra://app/?mode=toast");
  // The shell's record of the URI and the page's own location must both still be the toast URI;
  // the page's answer is JSON, so it is quoted.
  const auto still_here = page_script("toast", "return location.href;");
  ASSERT_TRUE(still_here.has_value()) << still_here.error();
  EXPECT_EQ(*still_here, "\"quivra://app/?mode=toast\"");
}

TEST(GuiBridgeTest, InvokeFromEachWindowReachesTheHandler) {
  QUIVRA_REQUIRE_SHELL();
  for (const std::string& label : kLabels) {
    SCOPED_TRACE(label);
    // Each page invokes a registered command and an unregistered one, and returns the rejection
    // value of the second.
    const auto status = page_script(label, R"(
      const status = await window.__QUIVRA_HOST__.invoke('get_desktop_status');
      let missing;
      try {
        await window.__QUIVRA_HOST__.invoke('set_size', {width: 1});
      } catch (error) {
        missing = error;
      }
      return [status.version, status.os, missing];)");
    ASSERT_TRUE(status.has_value()) << status.error();
    // "Command not found." is what invoking an unregistered command rejects with.
    EXPECT_EQ(*status, R"(["0.1.6","linux","Command not found."])");
    // The stub logs each command together with the label of the window that sent it.
    EXPECT_TRUE(stub_log().contains("command get_desktop_status from " + label));
  }
}

TEST(GuiBridgeTest, AnswersFromOtherThreadsArriveWithUserTextIntact) {
  QUIVRA_REQUIRE_SHELL();
  // The text holds U+2028 and double quotes, and echo_later answers from another thread, so both
  // have to survive the trip back into the page.
  const auto echoed = page_script("main", R"(
    const answer = await window.__QUIVRA_HOST__.invoke('echo_later',
        {text: 'Anna Beispiel · Zürich — 東京 \u2028 "quoted"'});
    return answer.text;)");
  ASSERT_TRUE(echoed.has_value()) << echoed.error();
  // The JSON answer carries U+2028 as its raw UTF-8 bytes E2 80 A8 and escapes each quote with a
  // backslash; the C++ literal doubles those backslashes.
  EXPECT_EQ(*echoed, "\"Anna Beispiel · Zürich — 東京 \xE2\x80\xA8 \\\"quoted\\\"\"");
}

TEST(GuiBridgeTest, MessagesOutsideTheFormatAreRefusedAndRunNothing) {
  QUIVRA_REQUIRE_SHELL();
  struct Row {
    std::string name;
    // Each message is a script expression handed straight to postMessage.
    std::string message;  // a script expression
  };
  const std::vector<Row> rows = {
      {"not JSON", "'get_desktop_status'"},
      {"not text", "42"},
      {"an object, not its text", "({cmd: 'get_desktop_status'})"},
      {"name not text", "JSON.stringify({cmd: 7})"},
      {"arguments an array", "JSON.stringify({cmd: 'get_desktop_status', args: [1]})"},
  };
  // Taken as a baseline, because other tests on the shared shell also invoke this command from
  // hud.
  const std::size_t calls_before = stub_log().count("command get_desktop_status from hud");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Posts to the WebKit handler directly, skipping __QUIVRA_HOST__, and reads the `ok` field of
    // the JSON reply.
    const auto reply =
        page_script("hud", "const reply = await window.webkit.messageHandlers.quivra.postMessage(" +
                               row.message + "); return JSON.parse(reply).ok;");
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(*reply, "false");
  }
  // No refused message reached the handler, not even the ones that name get_desktop_status.
  EXPECT_EQ(stub_log().count("command get_desktop_status from hud"), calls_before);
}

TEST(GuiBridgeTest, EventsEmittedFromAWorkerReachEveryPage) {
  QUIVRA_REQUIRE_SHELL();
  for (const std::string& label : kLabels) {
    // Each page resets __heard and registers a listener that appends every payload it receives.
    const auto listening = page_script(label, R"(
      window.__heard = [];
      await window.__QUIVRA_HOST__.listen('quivra://history-updated',
                                          (payload) => window.__heard.push(payload));
      return true;)");
    ASSERT_TRUE(listening.has_value()) << listening.error();
  }
  // The event is emitted from a thread other than the test's own.
  std::thread worker([] {
    EXPECT_TRUE(
        shared_shell()->emit("quivra://history-updated", "Shield armed via tray · ✓").has_value());
  });
  worker.join();
  // A name containing a space is refused.
  EXPECT_FALSE(shared_shell()->emit("quivra://bad name", nullptr).has_value());
  for (const std::string& label : kLabels) {
    SCOPED_TRACE(label);
    EXPECT_TRUE(eventually([&] {
      const auto heard = page_script(label, "return window.__heard;");
      // Exactly one payload is expected, so nothing from the refused emit may reach any page.
      return heard && *heard == R"(["Shield armed via tray · ✓"])";
    }));
  }
}

TEST(GuiWindowEventsTest, PasteFromTheFocusedHudHidesItWithoutDeadlock) {
  QUIVRA_REQUIRE_SHELL();
  auto& shell = *shared_shell();
  shell.show("hud");
  shell.center("hud");
  shell.set_focus("hud");
  // Waits until GTK reports focus; on failure, the stub's log is printed.
  ASSERT_TRUE(eventually([&] { return shell.window_facts("hud").get().focused; }))
      << ::testing::PrintToString(stub_log().snapshot());
  // Focused as the application sees it: a gain and loss inside the settling time are never
  // reported, and only a reported gain is followed by a reported loss.
  ASSERT_TRUE(eventually([] { return stub_log().contains("window focus_gained hud"); }))
      << ::testing::PrintToString(stub_log().snapshot());
  // The hud_paste_entry command hides the hud, so the page's call has to return while its own
  // window is being hidden.
  const auto pasted = page_script("hud",
                                  "return await window.__QUIVRA_HOST__.invoke('hud_paste_entry', "
                                  "{id: 'h1', forceSafeTwin: false});");
  ASSERT_TRUE(pasted.has_value()) << pasted.error();
  EXPECT_EQ(*pasted, "\"Armed Safe Twin for External App\"");
  // Visibility is already false when the answer arrives; the unmapping only follows later, hence
  // the poll below.
  EXPECT_FALSE(shell.is_visible("hud"));
  EXPECT_TRUE(eventually([&] { return !shell.window_facts("hud").get().mapped; }));
  // The loss is logged because the gain was logged earlier.
  EXPECT_TRUE(eventually([] { return stub_log().contains("window focus_lost hud"); }));
}

TEST(GuiWindowEventsTest, CloseRequestsAreQueuedAndKeptWhenPrevented) {
  QUIVRA_REQUIRE_SHELL();
  auto& shell = *shared_shell();
  shell.show("toast");
  ASSERT_TRUE(eventually([&] { return shell.window_facts("toast").get().mapped; }));
  // Taken as a baseline, since the shared shell may already have logged close requests for the
  // toast.
  const std::size_t before = stub_log().count("window close_requested toast");
  // The future's true value means the close request was made; the window's fate is checked
  // afterwards.
  ASSERT_TRUE(shell.close_window("toast").get());
  // The stub prevents the close and hides the window, as the application does.
  EXPECT_TRUE(
      eventually([&] { return stub_log().count("window close_requested toast") > before; }));
  EXPECT_TRUE(eventually([&] { return !shell.window_facts("toast").get().mapped; }));
  // The window still exists because the close was prevented; it is only hidden.
  EXPECT_TRUE(shell.window_exists("toast"));
  EXPECT_FALSE(shell.is_visible("toast"));
}

}  // namespace
}  // namespace quivra_desktop_lib::shell::gtk
