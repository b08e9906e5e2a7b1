/*
 * Checks that the clipboard commands pass the clipboard pipelines' replies and error texts through
 * unchanged. Each row sets up a fresh CommandTestApp that has only the text command bodies
 * installed. A row may copy text, fill the vault or inject a write fault. It then invokes one
 * command and either inspects the reply with its own check or compares the error text with the
 * pipeline's message constant.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "clipboard/mode1_clipboard.hpp"
#include "commands/command_test_app.hpp"
#include "commands/text_commands.hpp"
#include "platform/pasteboard_types.hpp"
#include "quivra_core/engine.hpp"

namespace quivra_desktop_lib::commands {
namespace {

using command_testing::args_with;
using command_testing::CommandTestApp;
using command_testing::install_text;
using command_testing::kIban;
using command_testing::kIbanText;
using command_testing::reply_error;
using command_testing::reply_value;

// Scrubbing the IBAN sentence leaves a vault entry, so later text holding [IBAN_1] has a value to
// restore. The scrub outcome itself is discarded.
void vault_the_iban(CommandTestApp& app) {
  auto guard = app.lock();
  (void)quivra_core::sanitize(kIbanText, guard->engine_config(), guard->vault);
}

std::string clipboard_text(CommandTestApp& app) {
  return app.desktop().value_of(platform::kPlainTextType).value_or("<none>");
}

// The commands hand the clipboard pipelines' answers to the page as they are.
TEST(ClipboardCommands, ReplyThePipelinesResultOrErrorUnchanged) {
  struct Row {
    const char* name;
    std::function<void(CommandTestApp&)> setup;
    const char* command;
    std::string args;
    std::string error;  // "" for a reply
    std::function<void(const nlohmann::json&, CommandTestApp&)> check;
  };
  const std::vector<Row> rows = {
      {"scrub writes the safe twin back",
       [](CommandTestApp& app) { (void)app.desktop().copy_text(kIbanText); },
       "sanitize_clipboard_now", "{}", "",
       [](const nlohmann::json& reply, CommandTestApp& app) {
         EXPECT_EQ(reply["ok"], true);
         EXPECT_EQ(reply["blocked"], false);
         EXPECT_GE(reply["spansCount"], 1);
         EXPECT_NE(clipboard_text(app).find("[IBAN_1]"), std::string::npos);
       }},
      {"scrub with nothing to read answers with a summary", [](CommandTestApp&) {},
       "sanitize_clipboard_now", "{}", "",
       [](const nlohmann::json& reply, CommandTestApp&) {
         EXPECT_EQ(reply["ok"], false);
         EXPECT_EQ(reply["summary"], clipboard::kNothingToScrubSummary);
       }},
      {"scrub whose write-back is refused",
       [](CommandTestApp& app) {
         (void)app.desktop().copy_text(kIbanText);
         // The fault is set after the setup copy, so only the command's own write-back is refused.
         app.faults().write_failure =
             std::string(platform::simulated::SimulatedDesktop::kWriteFailedMessage);
       },
       "sanitize_clipboard_now", "{}",
       std::string(platform::simulated::SimulatedDesktop::kWriteFailedMessage), nullptr},
      {"rehydrate restores the real value",
       [](CommandTestApp& app) {
         vault_the_iban(app);
         (void)app.desktop().copy_text("Konto [IBAN_1] bestätigt");
       },
       "rehydrate_clipboard_now", "{}", "",
       [](const nlohmann::json& reply, CommandTestApp& app) {
         EXPECT_EQ(reply["ok"], true);
         EXPECT_EQ(clipboard_text(app), "Konto " + std::string(kIban) + " bestätigt");
       }},
      {"rehydrate of an oversized clipboard",
       [](CommandTestApp& app) {
         // One character over the text input cap is enough to be rejected.
         vault_the_iban(app);
         (void)app.desktop().copy_text(std::string(kTextInputCap + 1, 'a'));
       },
       "rehydrate_clipboard_now", "{}", std::string(clipboard::kRehydrateInputCapMessage), nullptr},
      {"simulated reply rehydrated into the history", vault_the_iban, "simulate_ai_copy_rehydrate",
       args_with("aiReply", "Überweise an [IBAN_1]."), "",
       [](const nlohmann::json& reply, CommandTestApp& app) {
         EXPECT_EQ(reply["kind"], "auto_rehydrated");
         EXPECT_EQ(reply["restoredCount"], 1);
         // The simulated reply adds exactly one history entry, because each row starts with an
         // empty history.
         EXPECT_EQ(app.lock()->history.size(), 1u);
       }},
      {"simulated reply without a vault token", vault_the_iban, "simulate_ai_copy_rehydrate",
       args_with("aiReply", "Nothing to restore."),
       std::string(clipboard::kNoVaultTokensMatchedMessage), nullptr},
      {"simulated reply over the cap", vault_the_iban, "simulate_ai_copy_rehydrate",
       args_with("aiReply", std::string(kTextInputCap + 1, 'a')),
       std::string(clipboard::kSimulatedReplyCapMessage), nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new app per row keeps the vault, clipboard, faults and history from leaking between rows.
    CommandTestApp app(install_text);
    row.setup(app);
    const auto outcome = app.invoke(row.command, row.args);
    // Rows that expect an error have a null check, so check is only called when error is empty.
    if (row.error.empty()) {
      row.check(reply_value(outcome), app);
    } else {
      EXPECT_EQ(reply_error(outcome), row.error);
    }
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::commands
