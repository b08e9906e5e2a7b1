/*
 * Tests the command dispatcher by installing it as the command handler of a headless shell. The
 * handler runs over a CommandBodies table that each test fills with lambdas, and the tests invoke
 * commands by name with JSON argument text. Each test then checks the CommandOutcome, an ok flag
 * plus JSON text, that the shell hands back. install() copies bodies_ into a shared const table,
 * so bodies must be assigned before it is called. Bodies record their calls under a mutex because
 * async bodies run off the loop thread. Standalone tests cover CommandReply's answer-once rule and
 * WorkerPool growth.
 */
#include "commands/dispatcher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/simulated/simulated_desktop.hpp"
#include "shell/headless/headless_shell.hpp"

namespace quivra_desktop_lib::commands {
namespace {

using shell::CommandOutcome;

// Encodes text as a JSON string literal with its quotes and escapes, the form in which outcomes
// carry string replies and errors; quoted("status") yields the seven characters "status" with both
// quotes.
std::string quoted(std::string_view text) {
  return nlohmann::ordered_json(text).dump();
}

// A shell with the dispatcher installed over bodies the test fills in.
class DispatcherTest : public ::testing::Test {
 protected:
  // Builds the handler over a copy of bodies_, so a lambda assigned to bodies_ after this call is
  // never seen by the dispatcher.
  void install() {
    shell_->set_command_handler(make_command_handler(
        WeakAppHandle(app_), std::make_shared<const CommandBodies>(bodies_), runtime_));
  }
  // Runs before the fixture's members are destroyed, so the shell is stopped while the runtime,
  // bodies and app it was given still exist.
  void TearDown() override { shell_->stop(); }

  // Sends the command to the main window and waits for the reply; a reply not ready within 10
  // seconds is flagged with the command name, and get() then still blocks until it arrives.
  CommandOutcome invoke(std::string_view name, std::string_view args = "{}") {
    auto future = shell_->invoke("main", name, args);
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready) << name;
    return future.get();
  }

  // Records each body call as "name:args".
  void record(std::string call) {
    // Locked because async bodies call this from pool threads while the test thread may be reading
    // calls().
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  // Returns a copy taken under the lock, so a test can compare counts before and after an invoke
  // without racing a body.
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  // Members initialise in declaration order: the clock comes first so the shell and app_ share it,
  // and shell_ must exist before app_ takes it.
  std::shared_ptr<quivra_core::SimulatedClock> clock_ =
      std::make_shared<quivra_core::SimulatedClock>();
  std::shared_ptr<shell::headless::HeadlessShell> shell_ =
      std::make_shared<shell::headless::HeadlessShell>(clock_);
  AppHandle app_{shell_, std::make_shared<platform::simulated::SimulatedDesktop>(), clock_,
                 Environment::with({})};
  AsyncRuntime runtime_{2, 4};
  CommandBodies bodies_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

// Copies an ArgString's bytes into a std::string so recorded calls compare as plain text.
std::string text_of(const support::ArgString& text) {
  return std::string(text.data(), text.size());
}

// Only an exact name reaches a body: a different case, a trailing space, camel case, the empty
// name and a name with no body all get the shell's not-found error.
TEST_F(DispatcherTest, NamesMatchByteForByte) {
  bodies_.get_desktop_status = [](const AppHandle&) -> CommandResult { return "status"; };
  bodies_.rehydrate_text = [](const AppHandle&, support::ArgString) -> CommandResult {
    return "r";
  };
  install();
  EXPECT_EQ(invoke("get_desktop_status"), (CommandOutcome{true, quoted("status")}));
  for (const char* name :
       {"Get_desktop_status", "get_desktop_status ", "getDesktopStatus", "", "set_size"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(invoke(name), (CommandOutcome{false, quoted(shell::kCommandNotFound)}));
  }
  // A command whose body does not exist yet is not found either.
  EXPECT_EQ(invoke("shred_vault"), (CommandOutcome{false, quoted(shell::kCommandNotFound)}));
  // command_names() takes no bodies, so its 32 names, first and last pinned here, do not depend on
  // which bodies this test installed.
  EXPECT_EQ(command_names().size(), 32u);
  EXPECT_EQ(command_names().front(), "get_desktop_status");
  EXPECT_EQ(command_names().back(), "export_compliance_receipt");
}

// Each row invokes one command and checks the ok flag, fragments of the reply text and whether the
// body ran; an argument error must stop the call before the body records anything.
TEST_F(DispatcherTest, ArgumentsAreReadInOrderBeforeTheBodyRuns) {
  bodies_.copy_text_local = [this](const AppHandle&, support::ArgString text,
                                   std::optional<bool> conceal) {
    // Spells the optional flag three ways, so an absent or null flag (none) can be told apart from
    // an explicit false.
    record("copy:" + text_of(text) + ":" + (conceal ? (*conceal ? "true" : "false") : "none"));
    return CommandResult(nullptr);
  };
  bodies_.copy_history_entry = [this](const AppHandle&, std::string id, bool) {
    record("history:" + id);
    return CommandResult("ok");
  };
  bodies_.update_destination_rule = [this](const AppHandle&, std::string, router::RouteAction) {
    record("rule");
    return CommandResult(nlohmann::ordered_json::array());
  };
  bodies_.sanitize_text = [this](const AppHandle&, support::ArgString input,
                                 std::optional<support::ArgString>) {
    record("sanitize:" + text_of(input));
    return CommandResult(nlohmann::ordered_json::object());
  };
  install();

  struct Row {
    const char* name;
    const char* command;
    const char* args;
    bool ok;
    std::vector<std::string> fragments;  // of the reply
    const char* call;                    // the recorded body call, or "" for none
  };
  // Absent and null both give an empty optional, and a wrong-typed optional is still an error.
  // With {"useSafeTwin":1} both arguments are bad, yet only `id`, read first, is named. Unknown
  // keys are ignored, and a null argument object reports input as missing.
  const std::vector<Row> rows = {
      {"absent optional flag", "copy_text_local", R"({"text":"a"})", true, {}, "copy:a:none"},
      {"null optional flag",
       "copy_text_local",
       R"({"text":"a","concealFromHistory":null})",
       true,
       {},
       "copy:a:none"},
      {"given optional flag",
       "copy_text_local",
       R"({"text":"a","concealFromHistory":false})",
       true,
       {},
       "copy:a:false"},
      {"optional flag of the wrong type",
       "copy_text_local",
       R"({"text":"a","concealFromHistory":"no"})",
       false,
       {"copy_text_local", "concealFromHistory", "a boolean"},
       ""},
      {"required flag missing",
       "copy_history_entry",
       R"({"id":"clip-1"})",
       false,
       {"copy_history_entry", "useSafeTwin", "missing"},
       ""},
      {"first failing argument wins",
       "copy_history_entry",
       R"({"useSafeTwin":1})",
       false,
       {"`id`"},
       ""},
      {"unknown route action",
       "update_destination_rule",
       R"({"id":"x","action":"block"})",
       false,
       {"update_destination_rule", "`passthrough`", "`pseudonymise`", "`ocr_mask`",
        "`fail_closed`"},
       ""},
      {"extra keys ignored", "sanitize_text", R"({"input":"a","extra":1})", true, {}, "sanitize:a"},
      {"null arguments", "sanitize_text", "null", false, {"input", "missing"}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Counted before the call so a row whose body must not run can be told from one whose body ran
    // once.
    const auto before = calls().size();
    const CommandOutcome outcome = invoke(row.command, row.args);
    EXPECT_EQ(outcome.ok, row.ok) << outcome.json;
    for (const auto& fragment : row.fragments) {
      EXPECT_NE(outcome.json.find(fragment), std::string::npos) << outcome.json;
    }
    const auto after = calls();
    // An empty call string marks a row whose body must not have run.
    if (*row.call == '\0') {
      EXPECT_EQ(after.size(), before);
    } else {
      // ASSERT rather than EXPECT, so after.back() is never read from a list that did not grow.
      ASSERT_EQ(after.size(), before + 1);
      EXPECT_EQ(after.back(), row.call);
    }
  }
}

// Errors take the form invalid args `argument` for command `name`:, followed by the kind, the JSON
// type found and what was expected, with nested fields named by dotted path. Each value holds
// 4711, and every expected text is compared whole, so no part of a value can slip into a reply.
TEST_F(DispatcherTest, ArgumentErrorsNameFieldKindAndTypeButNeverTheValue) {
  bodies_.copy_text_local = [](const AppHandle&, support::ArgString, std::optional<bool>) {
    return CommandResult(nullptr);
  };
  bodies_.update_destination_rule = [](const AppHandle&, std::string, router::RouteAction) {
    return CommandResult(nullptr);
  };
  bodies_.set_shield_settings = [](const AppHandle&, ShieldSettingsInput) {
    return CommandResult(nullptr);
  };
  bodies_.add_destination_rule = [](const AppHandle&, AddRuleInput) {
    return CommandResult(nullptr);
  };
  install();
  // Each value holds "4711"; no reply may.
  struct Row {
    const char* command;
    const char* args;
    const char* expected;
  };
  // tier2Port 4711000 is an integer too large for u16, so it reports invalid value, while 4711.5
  // for a u32 is a floating point and so reports invalid type.
  const std::vector<Row> rows = {
      {"copy_text_local", R"({"text":"a","concealFromHistory":"PIN 4711"})",
       "invalid args `concealFromHistory` for command `copy_text_local`: invalid type: string, "
       "expected a boolean"},
      {"update_destination_rule", R"({"id":"x","action":"PIN 4711"})",
       "invalid args `action` for command `update_destination_rule`: unknown variant, expected "
       "one of `passthrough`, `pseudonymise`, `ocr_mask`, `fail_closed`"},
      {"set_shield_settings", R"({"settings":{"operatingMode":{"PIN 4711":null}}})",
       "invalid args `settings` for command `set_shield_settings`: field `operatingMode`: unknown "
       "variant, expected one of `shortcut`, `clipboard_manager`, `kel_companion`"},
      {"set_shield_settings", R"({"settings":{"shieldArmed":"PIN 4711"}})",
       "invalid args `settings` for command `set_shield_settings`: field `shieldArmed`: invalid "
       "type: string, expected a boolean"},
      {"set_shield_settings", R"({"settings":{"tier2Port":4711000}})",
       "invalid args `settings` for command `set_shield_settings`: field `tier2Port`: invalid "
       "value: integer, expected u16"},
      {"set_shield_settings", R"({"settings":{"overlayNotifications":{"durationMs":4711.5}}})",
       "invalid args `settings` for command `set_shield_settings`: field "
       "`overlayNotifications.durationMs`: invalid type: floating point, expected u32"},
      {"set_shield_settings", R"({"settings":{"gazetteer":["Acme",true]}})",
       "invalid args `settings` for command `set_shield_settings`: field `gazetteer`: invalid "
       "type: boolean, expected a string"},
      {"add_destination_rule", R"({"input":["L","p",null,"PIN 4711"]})",
       "invalid args `input` for command `add_destination_rule`: field `action`: unknown variant, "
       "expected one of `passthrough`, `pseudonymise`, `ocr_mask`, `fail_closed`"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args);
    EXPECT_EQ(invoke(row.command, row.args), (CommandOutcome{false, quoted(row.expected)}));
  }
}

// Each body returns on_loop_thread() as its result, so the reply is JSON true for the sync
// rehydrate_text and false for the async get_desktop_status.
TEST_F(DispatcherTest, SyncBodiesRunOnTheLoopAndAsyncBodiesNeverDo) {
  bodies_.rehydrate_text = [](const AppHandle& app, support::ArgString) -> CommandResult {
    return app.shell().on_loop_thread();
  };
  bodies_.get_desktop_status = [](const AppHandle& app) -> CommandResult {
    return app.shell().on_loop_thread();
  };
  install();
  EXPECT_EQ(invoke("rehydrate_text", R"({"input":"x"})"), (CommandOutcome{true, "true"}));
  EXPECT_EQ(invoke("get_desktop_status"), (CommandOutcome{true, "false"}));
}

// A throwing async body gets a fixed join-error reply and the next call still works; a throwing
// sync body gets an error reply that carries none of the exception's message.
TEST_F(DispatcherTest, ThrowingBodiesReplyWithoutTheirMessage) {
  // A plain int is enough because invoke waits for each reply before the next call starts.
  int status_calls = 0;
  bodies_.get_desktop_status = [&status_calls](const AppHandle&) -> CommandResult {
    if (++status_calls == 1) throw std::runtime_error("secret user text");
    return "second";
  };
  bodies_.rehydrate_text = [](const AppHandle&, support::ArgString) -> CommandResult {
    throw std::runtime_error("secret user text");
  };
  install();
  EXPECT_EQ(invoke("get_desktop_status"),
            (CommandOutcome{false, quoted("Status task join error: task panicked")}));
  EXPECT_EQ(invoke("get_desktop_status"), (CommandOutcome{true, quoted("second")}));
  const CommandOutcome sync = invoke("rehydrate_text", R"({"input":"x"})");
  EXPECT_FALSE(sync.ok);
  EXPECT_EQ(sync.json.find("secret"), std::string::npos);
}

// A bad argument to an async command is rejected before any job is submitted, so the flag stays
// false; it is atomic because a body that did run would run on a pool thread.
TEST_F(DispatcherTest, AsyncArgumentErrorsNeverReachThePool) {
  std::atomic<bool> ran{false};
  bodies_.sanitize_text = [&ran](const AppHandle&, support::ArgString,
                                 std::optional<support::ArgString>) {
    ran = true;
    return CommandResult(nullptr);
  };
  install();
  const CommandOutcome outcome = invoke("sanitize_text", R"({"input":5})");
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.json.find("sanitize_text"), std::string::npos);
  EXPECT_FALSE(ran);
}

// A lone invalid byte in a success reply and a cut-off sequence in an error are each replaced by
// one replacement sequence, and the surrounding bytes are kept.
TEST_F(DispatcherTest, RepliesAndErrorsReplaceInvalidUtf8) {
  bodies_.export_compliance_receipt = [](const AppHandle&) -> CommandResult {
    return std::string(
        "a\xFF"
        "b");
  };
  bodies_.rehydrate_text = [](const AppHandle&, support::ArgString) -> CommandResult {
    return std::unexpected(std::string("bad \xC3"));
  };
  install();
  EXPECT_EQ(invoke("export_compliance_receipt"), (CommandOutcome{true,
                                                                 "\"a\xEF\xBF\xBD"
                                                                 "b\""}));
  EXPECT_EQ(invoke("rehydrate_text", R"({"input":""})"),
            (CommandOutcome{false, "\"bad \xEF\xBF\xBD\""}));
}

// A reply sends at most once, so after ok(1), sent as JSON 1, the later error is dropped. A reply
// destroyed unanswered sends the shell's dropped-reply error itself.
TEST(CommandReply, AnswersOnceAndADroppedReplyAnswersItself) {
  std::vector<CommandOutcome> sent;
  {
    shell::CommandReply reply([&sent](CommandOutcome outcome) { sent.push_back(outcome); });
    reply.ok(1);
    reply.error("late");
    EXPECT_TRUE(reply.answered());
  }
  {
    shell::CommandReply dropped([&sent](CommandOutcome outcome) { sent.push_back(outcome); });
  }
  EXPECT_EQ(sent, (std::vector<CommandOutcome>{{true, "1"},
                                               {false, quoted(shell::kCommandDroppedReply)}}));
}

// With a bound of 3 and 12 jobs that block until released, exactly three may run at once and the
// other nine queue; after release all 12 must finish.
TEST(WorkerPool, GrowsToItsBoundThenQueues) {
  std::atomic<int> running{0};
  std::atomic<int> peak{0};
  std::atomic<int> done{0};
  // The jobs hold their threads until the pool has grown to its bound.
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  {
    WorkerPool pool(3);
    for (int i = 0; i < 12; ++i) {
      pool.submit([&] {
        // Raises peak to the running count: a failed compare-exchange reloads seen, and the loop
        // stops once peak already holds now or more.
        const int now = ++running;
        int seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
        released.wait();
        --running;
        ++done;
      });
    }
    // One 20-second deadline covers both waits, so a pool that never grows or never drains ends
    // the test instead of hanging it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (running.load() < 3 && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(running.load(), 3);
    release.set_value();
    while (done.load() < 12 && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(done.load(), 12);
  }
  // A peak of 3 shows the nine queued jobs waited for a free thread rather than getting threads of
  // their own.
  EXPECT_EQ(peak.load(), 3);
}

}  // namespace
}  // namespace quivra_desktop_lib::commands
