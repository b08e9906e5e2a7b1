/*
 * Drives the rule, status and receipt commands by name through a CommandHost, passing JSON
 * argument strings and inspecting both the reply and the shared state through host.lock().
 * add_destination_rule is checked for how it trims, cuts and canonicalises each field, and for
 * which inputs it refuses. The tests also cover how custom ids are numbered, the total rule cap,
 * update_destination_rule changing only an action, the OS and time lines of the compliance
 * receipt, and the shape of the desktop status.
 */
#include "commands/rule_status_receipt_commands.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/command_host.hpp"
#include "platform/simulated/simulated_desktop.hpp"
#include "router/builtin_rules.hpp"

namespace quivra_desktop_lib::commands {
namespace {

using nlohmann::ordered_json;
using testing::CommandHost;

// Builds `times` copies of piece, for example repeat("p", 3) gives "ppp". With a multi-byte
// character the result has `times` characters but more bytes.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Commands here take their record under an "input" key.
std::string add_args(const ordered_json& input) {
  return ordered_json{{"input", input}}.dump();
}

// Builds keys in the order label, pattern, platform, action. platform is added only when given, so
// the default platform path is exercised otherwise. action is always fail_closed.
ordered_json rule_input(std::string label, std::string pattern,
                        std::optional<std::string> platform = std::nullopt) {
  ordered_json input{{"label", std::move(label)}, {"pattern", std::move(pattern)}};
  if (platform) input["platform"] = *platform;
  input["action"] = "fail_closed";
  return input;
}

// Labels are trimmed and cut to 128 characters, not bytes: 200 two-byte characters become 128 of
// them. A pattern is lower-cased, its tokens are trimmed, empty tokens and a trailing dot are
// dropped, and the tokens are joined with ", ". Tokens that are too short, or are ".exe" after
// lower-casing, are refused. A pattern must have 1 to 32 tokens, and non-ASCII characters are
// refused; in that message the ASCII part appears lower-cased. An absent platform becomes the
// default text, a blank platform becomes empty, and a long platform is cut to 64 characters.
TEST(AddDestinationRule, TrimsCutsAndChecksEachFieldAndNumbersOnlyAcceptedRules) {
  std::vector<std::string> tokens_33;
  // 33 tokens, one over the largest allowed count.
  for (int i = 0; i < 33; ++i) tokens_33.push_back("app" + std::to_string(i));
  std::string pattern_33;
  for (const auto& token : tokens_33) pattern_33 += (pattern_33.empty() ? "" : ",") + token;

  struct Row {
    const char* name;
    ordered_json input;
    // Either the error text or the stored label, pattern and platform.
    std::optional<std::string> error;
    std::string label = {};
    std::string pattern = {};
    std::string platform = {};
  };
  const std::vector<Row> rows = {
      {"blank label", rule_input("   ", "com.acme.chat"), "Rule label cannot be empty."},
      {"label cut to 128 characters", rule_input("  " + repeat("\u00FC", 200), "com.acme.chat"),
       std::nullopt, repeat("\u00FC", 128), "com.acme.chat", "macOS \u00B7 Windows"},
      {"pattern canonicalised", rule_input("Chat", " Com.Acme.Chat. ,, ORG.Example-x_1 "),
       std::nullopt, "Chat", "com.acme.chat, org.example-x_1", "macOS \u00B7 Windows"},
      {"short token", rule_input("Chat", "com.acme.chat, ab"),
       "Invalid rule identifier token: 'ab'"},
      {"exe token", rule_input("Chat", ".EXE"), "Invalid rule identifier token: '.exe'"},
      {"only separators", rule_input("Chat", " , ,, "),
       "Rule pattern must contain between 1 and 32 comma-separated app identifiers."},
      {"33 tokens", rule_input("Chat", pattern_33),
       "Rule pattern must contain between 1 and 32 comma-separated app identifiers."},
      {"letter outside ASCII", rule_input("Chat", "COM.\u00C4pp"),
       "Disallowed characters in rule identifier: 'com.\u00C4pp'"},
      {"blank platform", rule_input("Chat", "com.acme.chat", "   "), std::nullopt, "Chat",
       "com.acme.chat", ""},
      {"platform cut to 64 characters", rule_input("Chat", "com.acme.chat", repeat("p", 70)),
       std::nullopt, "Chat", "com.acme.chat", repeat("p", 64)},
  };

  CommandHost host;
  // The rule list starts with the built-in rules, so the n-th accepted custom rule makes the list
  // built_in + n long.
  const std::size_t built_in = router::default_rules().size();
  std::size_t accepted = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto before = host.lock()->rules.size();
    if (row.error) {
      // A refused rule returns its message and leaves the list length unchanged.
      EXPECT_EQ(host.error("add_destination_rule", add_args(row.input)), *row.error);
      EXPECT_EQ(host.lock()->rules.size(), before);
      continue;
    }
    const auto rules = host.ok("add_destination_rule", add_args(row.input));
    ++accepted;
    // The reply is the whole rule list, not only the new rule.
    ASSERT_EQ(rules.size(), built_in + accepted);
    // Ids count accepted rules only, so the refused rows before an accepted one do not use up
    // numbers.
    EXPECT_EQ(rules.back(), (ordered_json{{"id", "custom-" + std::to_string(accepted)},
                                          {"label", row.label},
                                          {"pattern", row.pattern},
                                          {"platform", row.platform},
                                          {"action", "fail_closed"},
                                          {"builtIn", false}}));
  }
}

// kMaxDestinationRules limits the whole list, built-ins included. After the list is full, each
// further add is refused with kRuleLimitMessage. The last id stays custom-<custom>, and
// next_rule_id stays at custom + 1, so refusals never advance the counter.
TEST(AddDestinationRule, TheListStopsAt128RulesAndTheIdDoesNotMove) {
  CommandHost host;
  const std::size_t custom = kMaxDestinationRules - router::default_rules().size();
  for (std::size_t i = 1; i <= custom; ++i) {
    ASSERT_TRUE(host.invoke("add_destination_rule",
                            add_args(rule_input("Rule " + std::to_string(i), "com.acme.chat")))
                    .ok)
        << i;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(host.error("add_destination_rule", add_args(rule_input("One more", "com.acme.x"))),
              kRuleLimitMessage);
  }
  const auto inner = host.lock();
  EXPECT_EQ(inner->rules.size(), kMaxDestinationRules);
  EXPECT_EQ(inner->rules.back().id, "custom-" + std::to_string(custom));
  EXPECT_EQ(inner->next_rule_id, custom + 1);
}

// A built-in rule's action can be changed as well as a custom one. The action is accepted both as
// a name and as a single-key-with-null object. An unknown id, including one that differs only in
// case, or an empty id, still gives an ok reply with the list unchanged.
TEST(UpdateDestinationRule, ChangesOnlyTheActionOfTheNamedRuleBuiltInOrNot) {
  CommandHost host;
  const auto listed =
      host.ok("add_destination_rule", add_args(rule_input("Chat", "com.acme.chat")));
  const std::string built_in_id = listed.front()["id"];

  auto expected = listed;
  expected.front()["action"] = "ocr_mask";
  EXPECT_EQ(host.ok("update_destination_rule",
                    ordered_json{{"id", built_in_id}, {"action", "ocr_mask"}}.dump()),
            expected);
  expected.back()["action"] = "passthrough";
  EXPECT_EQ(
      host.ok("update_destination_rule", R"({"id":"custom-1","action":{"passthrough":null}})"),
      expected);
  for (const char* id : {"custom-2", "Custom-1", ""}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(host.ok("update_destination_rule",
                      ordered_json{{"id", id}, {"action", "fail_closed"}}.dump()),
              expected);
  }
}

// The receipt's OS line follows the display texts the host was given, so changing os to "linux"
// changes that line. The generated-time line is checked against the fixed wall origin the host
// starts with.
TEST(ExportComplianceReceipt, NamesThePlatformBackendsSystem) {
  platform::DisplayTexts linux_texts = platform::simulated::SimulatedDesktop::macos_display_texts();
  linux_texts.os = "linux";
  for (const auto& texts :
       {platform::simulated::SimulatedDesktop::macos_display_texts(), linux_texts}) {
    SCOPED_TRACE(texts.os);
    CommandHost host(testing::kWallOrigin, texts);
    const std::string receipt = host.ok("export_compliance_receipt").get<std::string>();
    EXPECT_NE(receipt.find("\n- Workstation OS: " + texts.os + "\n"), std::string::npos);
    EXPECT_NE(receipt.find("\n- Generated (UNIX UTC): 1750000000\n"), std::string::npos);
  }
}

// The status reply is an object with exactly 26 members. lastEventSummary is read from the shared
// state at call time, and in this host tier2GlinerServerLive reports false.
TEST(GetDesktopStatus, ReportsTheStateThroughTheGivenProbe) {
  CommandHost host;
  host.lock()->last_event_summary = "Something happened";
  const auto status = host.ok("get_desktop_status");
  EXPECT_EQ(status.size(), 26u);
  EXPECT_EQ(status["lastEventSummary"], "Something happened");
  EXPECT_EQ(status["tierStatus"]["tier2GlinerServerLive"], false);
}

}  // namespace
}  // namespace quivra_desktop_lib::commands
