/*
 * Tests the bridge message layer: parsing an incoming JSON call into a command name and arguments,
 * the size cap on messages, the exact ASCII-only text of replies, events and dispatch scripts, and
 * wiping string values out of parsed arguments. The tests are mostly tables of rows, each named
 * through SCOPED_TRACE so that a failing row identifies itself.
 */
#include "page/bridge_protocol.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quivra_desktop_lib::page {
namespace {

// True when every byte is below 0x80, meaning every non-ASCII character in the output was escaped.
bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A row without cmd must be refused with a non-empty error. An accepted row must give that
// command, and arguments whose dump() equals args.
TEST(BridgeProtocolTest, ReadsCallsAndRefusesEverythingElse) {
  struct Row {
    std::string name;
    std::string message;
    std::optional<std::string> cmd;  // none: refused
    // Expected dump() of the parsed arguments; "null" covers both an explicit null and a missing
    // args key.
    std::string args = "null";
  };
  // The last two rows belong together: 500 '[' characters inside a string are accepted, while 100
  // really nested arrays are refused. The depth limit therefore counts structure, not bracket
  // characters.
  const std::vector<Row> rows = {
      {"object arguments", R"({"cmd":"sanitize_text","args":{"input":"x","modeOverride":null}})",
       "sanitize_text", R"({"input":"x","modeOverride":null})"},
      {"null arguments", R"({"cmd":"get_desktop_status","args":null})", "get_desktop_status"},
      {"no arguments key", R"({"cmd":"get_desktop_status"})", "get_desktop_status"},
      {"other keys ignored", R"({"cmd":"x","args":{},"id":7})", "x", "{}"},
      {"empty command name is the dispatcher's to refuse", R"({"cmd":"","args":null})", ""},
      {"not JSON", "cmd=get_desktop_status", std::nullopt},
      {"empty", "", std::nullopt},
      {"trailing garbage", R"({"cmd":"x"} x)", std::nullopt},
      {"invalid UTF-8", "{\"cmd\":\"x\",\"args\":{\"input\":\"\xff\"}}", std::nullopt},
      {"array", R"(["get_desktop_status"])", std::nullopt},
      {"bare string", R"("get_desktop_status")", std::nullopt},
      {"command is a number", R"({"cmd":1,"args":null})", std::nullopt},
      {"command missing", R"({"args":{}})", std::nullopt},
      {"arguments are text", R"({"cmd":"x","args":"input"})", std::nullopt},
      {"arguments are a list", R"({"cmd":"x","args":[1]})", std::nullopt},
      {"arguments are false", R"({"cmd":"x","args":false})", std::nullopt},
      {"brackets inside text do not count as nesting",
       R"({"cmd":"x","args":{"input":")" + std::string(500, '[') + R"("}})", "x",
       R"({"input":")" + std::string(500, '[') + R"("})"},
      {"nested too deeply",
       R"({"cmd":"x","args":{"a":)" + std::string(100, '[') + std::string(100, ']') + "}}",
       std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto call = parse_bridge_call(row.message);
    // Prints the command or the error, so a mismatch shows what the parser made of the message.
    ASSERT_EQ(call.has_value(), row.cmd.has_value()) << (call ? call->cmd : call.error());
    if (!call) {
      // A refusal always carries a reason.
      EXPECT_FALSE(call.error().empty());
      continue;
    }
    EXPECT_EQ(call->cmd, *row.cmd);
    EXPECT_EQ(call->args.dump(), row.args);
  }
}

TEST(BridgeProtocolTest, SizeCapLeavesRoomForAFullyEscapedLargeText) {
  // 512 KB of control characters, each escaped as \u00XX: six bytes apiece.
  std::string escaped;
  for (int i = 0; i < 512 * 1024; ++i) escaped += "\\u0001";
  const std::string fits = R"({"cmd":"sanitize_text","args":{"input":")" + escaped + R"("}})";
  const auto call = parse_bridge_call(fits);
  ASSERT_TRUE(call.has_value()) << call.error();
  EXPECT_EQ(call->args["input"].get_ref<const std::string&>().size(), 512u * 1024u);

  // One byte over the cap. It holds a valid 12-byte call followed by spaces, which JSON allows
  // after the value, so only the size can cause the refusal.
  std::string too_large(kMaxBridgeMessageBytes + 1, ' ');
  too_large.replace(0, 12, R"({"cmd":"x"} )");
  EXPECT_FALSE(parse_bridge_call(too_large).has_value());
}

TEST(BridgeProtocolTest, RepliesAndEventsAreAsciiJsonInTheirFixedKeyOrder) {
  nlohmann::ordered_json value{{"version", "0.1.6"}, {"text", "Zürich\u2028東京"}};
  const std::string success = bridge_success_reply(value);
  EXPECT_TRUE(is_ascii(success));
  EXPECT_EQ(success,
            R"({"ok":true,"value":{"version":"0.1.6","text":"Z\u00fcrich\u2028\u6771\u4eac"}})");
  EXPECT_EQ(bridge_success_reply(nullptr), R"({"ok":true,"value":null})");

  EXPECT_EQ(bridge_error_reply("Unknown command: set_size"),
            R"({"ok":false,"error":"Unknown command: set_size"})");
  // Invalid UTF-8 from a failing body must not throw on the way out.
  EXPECT_EQ(bridge_error_reply("bad \xff byte"), R"({"ok":false,"error":"bad \ufffd byte"})");

  // The newline in the payload is written as \n, so the whole event stays on one line.
  const std::string event = bridge_event_message("quivra://history-updated", "Shield armed\n");
  EXPECT_EQ(event, R"({"event":"quivra://history-updated","payload":"Shield armed\n"})");
  EXPECT_EQ(event.find('\n'), std::string::npos);

  // Name and payload go in as JSON literals to window.__QUIVRA_HOST__.__dispatch; U+2028 and
  // U+2029 must come out escaped as well.
  const std::string script = bridge_dispatch_script("quivra://hud-opened", nullptr);
  EXPECT_EQ(script, R"(window.__QUIVRA_HOST__.__dispatch("quivra://hud-opened", null);)");
  EXPECT_TRUE(is_ascii(bridge_dispatch_script("e\u2029", "\u2028")));
}

// Pointers are taken before wiping, so the test checks that these same string objects were emptied
// in place, inside nested objects and arrays, while the number is left as it was.
TEST(BridgeProtocolTest, WipesEveryStringValueOfTheArguments) {
  nlohmann::json args = nlohmann::json::parse(
      R"({"input":"Anna Muster","nested":{"list":["CH93 0076 2011 6238 5295 7",{"x":"secret"}]},"n":3})");
  std::vector<const std::string*> strings = {
      &args["input"].get_ref<const std::string&>(),
      &args["nested"]["list"][0].get_ref<const std::string&>(),
      &args["nested"]["list"][1]["x"].get_ref<const std::string&>()};
  wipe_json_strings(args);
  for (const std::string* s : strings) EXPECT_TRUE(s->empty());
  EXPECT_EQ(args["n"], 3);
}

}  // namespace
}  // namespace quivra_desktop_lib::page
