/*
 * Exercises the test host's in-process parts one at a time. RequestGuard accepts or refuses a
 * request from its Host, Origin and token. EventHub fans published strings out to subscriptions.
 * handle_control applies JSON actions to a simulated desktop, headless windows and a shell that
 * publishes to the hub. forward_to_shell hands parsed bridge calls to the headless shell's command
 * handler, which is built from CommandBodies. Replies are compared as exact JSON text, so key
 * order and escaping are part of what is checked.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "commands/dispatcher.hpp"
#include "page/bridge_protocol.hpp"
#include "platform/simulated/simulated_desktop.hpp"
#include "shell/headless/headless_shell.hpp"
#include "test_host/broadcasting_shell.hpp"
#include "test_host/command_handler.hpp"
#include "test_host/event_hub.hpp"
#include "test_host/request_guard.hpp"
#include "test_host/test_control.hpp"

namespace quivra_desktop_lib::test_host {
namespace {

using std::chrono::milliseconds;

TEST(RequestGuardTest, OnlyThisServersOwnPagesWithTheTokenReachTheBridge) {
  // The guard is bound to port 4321 and one token, and each row below changes a single part of an
  // otherwise accepted request.
  const RequestGuard guard(4321, "secret-token");
  struct Row {
    std::string name;
    // Built from three values in order: the Host header, the Origin header if any, and the token
    // if any.
    RequestOrigin request;
    bool needs_token;
    bool allowed;
  };
  const std::string host = "127.0.0.1:4321";
  const std::string origin = "http://127.0.0.1:4321";
  const std::vector<Row> rows = {
      {"own page with the token", {host, origin, "secret-token"}, true, true},
      {"no Origin header (same-origin stream)", {host, std::nullopt, "secret-token"}, true, true},
      {"no token", {host, origin, std::nullopt}, true, false},
      {"wrong token", {host, origin, "secret-tokeN"}, true, false},
      {"token prefix", {host, origin, "secret"}, true, false},
      {"token with a tail", {host, origin, "secret-token!"}, true, false},
      {"foreign page", {host, "http://evil.example", "secret-token"}, true, false},
      {"other port's page", {host, "http://127.0.0.1:4322", "secret-token"}, true, false},
      {"opaque origin", {host, "null", "secret-token"}, true, false},
      {"rebound host name", {"evil.example:4321", std::nullopt, "secret-token"}, true, false},
      {"localhost", {"localhost:4321", origin, "secret-token"}, true, false},
      {"no Host", {"", origin, "secret-token"}, true, false},
      {"page request needs no token", {host, std::nullopt, std::nullopt}, false, true},
      {"page request from a rebound name",
       {"evil.example:4321", std::nullopt, std::nullopt},
       false,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(guard.allows(row.request, row.needs_token), row.allowed);
  }
  // A guard given an empty token refuses a request whose token is also empty, so it lets no
  // token-requiring request through.
  EXPECT_FALSE(RequestGuard(4321, "").allows({host, origin, ""}, true));
}

TEST(EventHubTest, EverySubscriberGetsEveryLaterMessageInOneOrder) {
  const auto hub = EventHub::create();
  // This subscription is made before "before" is published and the other one after it, so only
  // this one should hold that first message.
  auto early = hub->subscribe();
  hub->publish("before");
  auto late = hub->subscribe();
  std::vector<std::thread> publishers;
  // Four threads publish 50 messages each, 200 in all, interleaved in any order; the test requires
  // only that both subscriptions see the same interleaving.
  for (int t = 0; t < 4; ++t) {
    publishers.emplace_back([&hub, t] {
      for (int i = 0; i < 50; ++i) hub->publish(std::to_string(t) + ":" + std::to_string(i));
    });
  }
  // All publishers are joined before draining, so every message is already queued and a zero wait
  // cannot miss one.
  for (std::thread& publisher : publishers) publisher.join();

  const auto drain = [](EventHub::Subscription& subscription) {
    std::vector<std::string> seen;
    for (;;) {
      // With a zero wait, an empty queue yields a kind other than message, and that ends the
      // drain.
      EventHub::Next next = subscription.next(milliseconds(0));
      if (next.kind != EventHub::Next::Kind::message) return seen;
      seen.push_back(next.message);
    }
  };
  std::vector<std::string> from_early = drain(*early);
  const std::vector<std::string> from_late = drain(*late);
  ASSERT_EQ(from_early.front(), "before");
  from_early.erase(from_early.begin());
  EXPECT_EQ(from_early, from_late);
  EXPECT_EQ(from_late.size(), 200u);

  hub->close();
  // Once the hub is closed, next reports closed rather than idle; the 1000 ms limit only bounds
  // the wait.
  EXPECT_EQ(late->next(milliseconds(1000)).kind, EventHub::Next::Kind::closed);
}

// Each test gets fresh objects: a headless shell with a "main" and a "hud" window on a simulated
// clock, a simulated desktop and an event hub. The control shell wraps the same windows and hub,
// which is how an emit action reaches hub subscribers. press_shortcut is left empty.
class TestControlTest : public ::testing::Test {
 protected:
  std::shared_ptr<quivra_core::SimulatedClock> clock_ =
      std::make_shared<quivra_core::SimulatedClock>();
  std::shared_ptr<EventHub> hub_ = EventHub::create();
  std::shared_ptr<shell::headless::HeadlessShell> windows_ =
      std::make_shared<shell::headless::HeadlessShell>(
          clock_, std::vector<shell::headless::HeadlessWindowSpec>{{"main", true, {1240, 820}},
                                                                   {"hud", false, {560, 460}}});
  std::shared_ptr<platform::simulated::SimulatedDesktop> desktop_ =
      std::make_shared<platform::simulated::SimulatedDesktop>();
  ControlTargets targets_{.desktop = desktop_,
                          .windows = windows_,
                          .shell = std::make_shared<BroadcastingShell>(windows_, hub_),
                          .press_shortcut = {}};
};

TEST_F(TestControlTest, DrivesTheDesktopWindowsAndEvents) {
  auto stream = hub_->subscribe();
  // Showing and hiding hud fills the window log that the window_log rows read back as "hud show"
  // and "hud hide".
  windows_->show("hud");
  windows_->hide("hud");
  struct Row {
    std::string name;
    std::string request;
    std::string reply;
  };
  // The rows run in order and depend on it: window_log with clear returns the log and empties it,
  // so the next window_log sees []. The emitted payload keeps its keys in the given b, a order.
  // Rows with an empty reply pin only that the request fails, not the error text.
  const std::vector<Row> rows = {
      {"copy text", R"({"action":"set_clipboard_text","text":"Zürich"})",
       R"({"ok":true,"value":1})"},
      {"front application",
       R"({"action":"set_frontmost_app","app":{"bundleId":"org.example.editor","name":"Editor"}})",
       R"({"ok":true,"value":null})"},
      {"emit", R"({"action":"emit","event":"quivra://history-updated","payload":{"b":1,"a":2}})",
       R"({"ok":true,"value":null})"},
      {"emit refused", R"({"action":"emit","event":"bad name","payload":null})",
       R"({"ok":false,"error":"invalid event name"})"},
      {"window log", R"({"action":"window_log","clear":true})",
       R"({"ok":true,"value":["hud show","hud hide"]})"},
      {"window log after clearing", R"({"action":"window_log"})", R"({"ok":true,"value":[]})"},
      {"no shortcuts yet", R"({"action":"press_shortcut","accelerator":"CmdOrCtrl+Shift+H"})",
       R"({"ok":false,"error":"This host has no global shortcuts."})"},
      {"copy without text", R"({"action":"set_clipboard_text"})", ""},
      {"unknown action", R"({"action":"format_disk"})", ""},
      {"not an object", R"(["emit"])", ""},
      {"not JSON", "action=emit", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string reply = handle_control(targets_, row.request);
    if (row.reply.empty()) {
      EXPECT_TRUE(reply.starts_with(R"({"ok":false,"error":)")) << reply;
    } else {
      EXPECT_EQ(reply, row.reply);
    }
  }
  // The effects of the first two rows are read back from the simulated desktop, including the
  // non-ASCII clipboard text.
  EXPECT_EQ(desktop_->value_of(platform::kPlainTextType), "Zürich");
  EXPECT_EQ(desktop_->front_app(), (platform::RunningApp{"org.example.editor", "Editor"}));
  const EventHub::Next event = stream->next(milliseconds(0));
  EXPECT_EQ(event.message, R"({"event":"quivra://history-updated","payload":{"b":1,"a":2}})");
  // Exactly one message arrived, because the refused emit published nothing.
  EXPECT_EQ(stream->next(milliseconds(0)).kind, EventHub::Next::Kind::idle);

  EXPECT_EQ(handle_control(targets_, R"({"action":"set_frontmost_app","app":null})"),
            R"({"ok":true,"value":null})");
  EXPECT_EQ(desktop_->front_app(), std::nullopt);
}

TEST(CommandForwardingTest, PageCallsReachTheDispatcherAndItsRepliesComeBack) {
  const auto clock = std::make_shared<quivra_core::SimulatedClock>();
  const auto windows = std::make_shared<shell::headless::HeadlessShell>(clock);
  const AppHandle app(windows, std::make_shared<platform::simulated::SimulatedDesktop>(), clock,
                      Environment::with({}));
  commands::CommandBodies bodies;
  // Only two command bodies are set, so any other command name, such as set_size below, has no
  // body.
  bodies.get_desktop_status = [](const AppHandle& handle) -> commands::CommandResult {
    return nlohmann::ordered_json{{"version", "0.1.6"},
                                  {"os", handle.platform().display_texts().os}};
  };
  // A failing body's message becomes the error text of the reply.
  bodies.toggle_pin_history = [](const AppHandle&, std::string id) -> commands::CommandResult {
    return std::unexpected("No history entry " + id);
  };
  commands::AsyncRuntime runtime(1, 1);
  // Installs the dispatcher as the shell's command handler; forward then sends each call through
  // the shell to it.
  windows->set_command_handler(commands::make_command_handler(
      WeakAppHandle(app), std::make_shared<const commands::CommandBodies>(bodies), runtime));
  const CommandHandler forward = forward_to_shell(windows);

  struct Row {
    std::string message;
    std::string reply;
  };
  // The os value in the first expected reply is what the simulated desktop's display texts report.
  const std::vector<Row> rows = {
      {R"({"cmd":"get_desktop_status","args":null})",
       R"({"ok":true,"value":{"version":"0.1.6","os":"macos"}})"},
      {R"({"cmd":"toggle_pin_history","args":{"id":"clip-7"}})",
       R"({"ok":false,"error":"No history entry clip-7"})"},
      {R"({"cmd":"set_size","args":{}})",
       R"({"ok":false,"error":")" + std::string(shell::kCommandNotFound) + R"("})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    const auto call = page::parse_bridge_call(row.message);
    ASSERT_TRUE(call.has_value());
    const shell::CommandOutcome outcome = forward(*call);
    // bridge_reply turns the outcome back into the wire text a page would receive.
    EXPECT_EQ(page::bridge_reply(outcome.ok, outcome.json), row.reply);
  }
  windows->stop();
}

}  // namespace
}  // namespace quivra_desktop_lib::test_host
