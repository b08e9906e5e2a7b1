/*
 * Drives handle_request_line directly, with no socket, against one SocketApp's state and simulated
 * desktop. The tests compare whole replies byte for byte and then check what the handler left in
 * the state. The SocketHandling fixture builds SocketServices from the same state, desktop and
 * default TierEnvironment on every call, so requests within a test see each other's effects. Tests
 * lock the state between requests to read counters or set rules, and each guard is dropped before
 * the next request is handled.
 */
#include "ipc_socket/socket_handling.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ipc_socket/socket_fixture.hpp"
#include "router/route_action.hpp"

namespace quivra_desktop_lib::ipc_socket {
namespace {

using json = nlohmann::ordered_json;

class SocketHandling : public ::testing::Test {
 protected:
  // Keeps the reply exactly as produced, line feed included, so rows can compare complete frames.
  std::string handle(const std::string& line) {
    const auto reply =
        handle_request_line(line, SocketServices{*app_.state, *app_.desktop, environment_});
    return std::string(reply.view());
  }
  // ordered_json keeps keys in the order they arrive, so dump() can be compared with the exact
  // wire text once the line feed has been checked.
  json handle_json(const json& request) {
    const std::string reply = handle(request.dump());
    EXPECT_TRUE(reply.ends_with("\n"));
    return json::parse(reply);
  }
  // The guard holds the state lock until it is destroyed, so callers keep it in a short block or a
  // single expression.
  state::DesktopState::Guard lock() { return lock_state(*app_.state); }

  testing::SocketApp app_;
  tiers::TierEnvironment environment_;
};

// Every malformed shape gets the same reply, with no hint of which rule it broke; only an unknown
// op and bad UTF-8 get messages of their own. The last row shows that spaces and carriage returns
// around the object, and keys other than op, are accepted.
TEST_F(SocketHandling, RefusesBadRequestsByteForByte) {
  struct Row {
    const char* name;
    std::string line;
    std::string reply;
  };
  const std::string malformed = "{\"ok\":false,\"error\":\"Malformed JSON request.\"}\n";
  const std::vector<Row> rows = {
      {"empty line", "", malformed},
      {"no op", "{}", malformed},
      {"op not a string", R"({"op":1})", malformed},
      {"array form", R"(["ping"])", malformed},
      {"trailing text", R"({"op":"ping"} x)", malformed},
      {"key twice", R"({"op":"ping","op":"ping"})", malformed},
      {"text of the wrong type", R"({"op":"sanitize","text":5})", malformed},
      {"upper-case op", R"({"op":"PING"})", "{\"ok\":false,\"error\":\"Unknown IPC op: PING\"}\n"},
      {"not UTF-8", "\xFF\xFE", "{\"ok\":false,\"error\":\"Invalid UTF-8 frame.\"}\n"},
      {"white space and extra keys", " \r{\"op\":\"ping\",\"session_id\":\"s\",\"x\":[1]}\r",
       "{\"ok\":true,\"app\":\"quivra-desktop\",\"version\":\"0.1.6\",\"vault_size\":0,"
       "\"vault_shredded\":false}\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(handle(row.line), row.reply);
  }
}

TEST_F(SocketHandling, SanitizeHonoursCapsPolicyAndRoutes) {
  // The cap in the refusal is 512 KB, which is 524,288 bytes. A text of exactly that size is still
  // scrubbed, and one byte more is refused.
  const json at_cap = handle_json({{"op", "sanitize"}, {"text", std::string(524'288, 'a')}});
  EXPECT_FALSE(at_cap["blocked"]);
  EXPECT_EQ(at_cap["sanitized_text"].get<std::string>().size(), 524'288u);

  // The refusal still has ok true, with blocked set and every count zero.
  const json over = handle_json({{"op", "sanitize"}, {"text", std::string(524'289, 'a')}});
  EXPECT_EQ(
      over.dump(),
      R"({"ok":true,"blocked":true,"block_reason":"Fail-closed: IPC payload exceeds 512 KB cap.",)"
      R"("sanitized_text":"","spans_count":0,"spans":0,"elapsed_us":0,)"
      R"("route_action":"fail_closed","trusted_local":false})");
  {
    // So far there is one refusal and one scrub. The refused request counts as a fail-closed block
    // and not as a clipboard run.
    auto guard = lock();
    EXPECT_EQ(guard->counters.fail_closed_blocks, 1u);
    EXPECT_EQ(guard->counters.clipboard_runs, 1u);  // the scrub at the cap
  }
  // The mode is trimmed and lower-cased before it is checked, and the error quotes that normalised
  // form.
  EXPECT_EQ(handle_json({{"op", "sanitize"}, {"text", "x"}, {"mode", " Strict "}}).dump(),
            R"({"ok":false,"error":"Unsupported policy mode: 'strict'"})");

  const std::string record = "Auszug aus dem Strafregister von Hans";
  // A mode is accepted in any case and with surrounding spaces. With passthrough this record stays
  // unblocked, while fail_closed blocks it.
  EXPECT_FALSE(
      handle_json({{"op", "sanitize"}, {"text", record}, {"mode", "passthrough"}})["blocked"])
      << "a request cannot lower the policy";
  EXPECT_TRUE(
      handle_json({{"op", "sanitize"}, {"text", record}, {"mode", " Fail_Closed "}})["blocked"]);

  const std::string mail = "Mail anna.keller@example.ch today";
  // Without target_bundle_id no routing result is given, so route_action and trusted_local read as
  // null.
  const json plain = handle_json({{"op", "sanitize"}, {"text", mail}});
  EXPECT_EQ(plain["sanitized_text"], "Mail [EMAIL_1] today");
  EXPECT_TRUE(plain["route_action"].is_null());
  EXPECT_TRUE(plain["trusted_local"].is_null());
  {
    auto guard = lock();
    // rfind at position 0 is a prefix test. The elapsed time that follows varies, so only the
    // start is compared.
    EXPECT_EQ(guard->last_event_summary.rfind("KELDAR Companion scrubbed 1 span(s) in ", 0), 0u);
  }

  struct Route {
    router::RouteAction action;
    const char* route;
    bool trusted;
  };
  // Each pass rewrites the action of every rule whose pattern mentions the target bundle id, then
  // expects the reply to name that action. Of the four actions, only passthrough reports
  // trusted_local as true.
  for (const Route& row :
       std::vector<Route>{{router::RouteAction::passthrough, "passthrough", true},
                          {router::RouteAction::pseudonymise, "pseudonymise", false},
                          {router::RouteAction::ocr_mask, "ocr_mask", false},
                          {router::RouteAction::fail_closed, "fail_closed", false}}) {
    SCOPED_TRACE(row.route);
    {
      auto guard = lock();
      for (auto& rule : guard->rules) {
        if (rule.pattern.find("com.microsoft.word") != std::string::npos) rule.action = row.action;
      }
    }
    const json reply = handle_json(
        {{"op", "sanitize"}, {"text", mail}, {"target_bundle_id", "com.microsoft.word"}});
    EXPECT_EQ(reply["route_action"], row.route);
    EXPECT_EQ(reply["trusted_local"], row.trusted);
  }
}

TEST_F(SocketHandling, ShredClearsOnlyAnUnchangedOwnClipboardAndBlocksLaterScrubs) {
  // Both passes share one state, so the second shreds a vault that is already shredded and still
  // gets the same reply.
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "changed since" : "unchanged");
    // The value copy_text returns is recorded as own_write_change_count, marking this copy as the
    // app's own write.
    const auto ours = app_.desktop->copy_text("[EMAIL_1]");
    lock()->own_write_change_count = ours;
    if (changed) app_.desktop->copy_text("newer");
    EXPECT_EQ(handle(R"({"op":"shred"})"), "{\"ok\":true,\"shredded\":true}\n");
    // The clipboard is emptied only while its change count still matches the recorded own write.
    // After the newer copy it is left as it is.
    EXPECT_EQ(app_.desktop->item_types()->empty(), !changed);
    EXPECT_EQ(lock()->last_event_summary,
              "RAM Vault, History & owned OS clipboard zeroized via local IPC shred.");
  }
  // Once shredded, every scrub is refused with this reason, and ping reports vault_shredded.
  EXPECT_EQ(handle_json({{"op", "sanitize"}, {"text", "x"}})["block_reason"],
            "SessionVault has been cryptographically shredded (HTTP 410 Gone).");
  EXPECT_EQ(handle_json({{"op", "ping"}})["vault_shredded"], true);
  // After a shred, rehydrate echoes the text unchanged with ok false and refused_shredded set,
  // rather than giving an error field.
  EXPECT_EQ(
      handle_json({{"op", "rehydrate"}, {"text", "Gr\u00fcezi"}}).dump(),
      R"({"ok":false,"text":"Grüezi","restored_count":0,"restored":0,"withheld_linkctx":0,"refused_shredded":true})");
}

TEST_F(SocketHandling, RehydrateBoundsItsOutputAndKeepsTheCounts) {
  // This scrub stores the 22-byte address as [EMAIL_1], so every later placeholder restores to it.
  EXPECT_EQ(handle_json({{"op", "sanitize"}, {"text", "anna.keller@example.ch"}})["sanitized_text"],
            "[EMAIL_1]");
  // The text comes back escaped as a compact JSON writer spells it.
  EXPECT_EQ(handle(R"({"op":"rehydrate","text":"Gr\u00fcezi \"\\\u0001\u007f/\ud83d\ude00"})"),
            "{\"ok\":true,\"text\":\"Gr\xC3\xBC"
            "ezi \\\"\\\\\\u0001\x7F/\xF0\x9F\x98\x80\",\"restored_count\":0,\"restored\":0,"
            "\"withheld_linkctx\":0,\"refused_shredded\":false}\n");
  // 9 bytes in, 22 out: 47,663 placeholders give 1,048,586 bytes, just over the bound.
  std::string many;
  for (int i = 0; i < 47'663; ++i) many += "[EMAIL_1]";
  // The whole output is refused, yet the counter below still counts each placeholder that was
  // restored.
  EXPECT_EQ(
      handle_json({{"op", "rehydrate"}, {"text", many}}).dump(),
      R"({"ok":false,"error":"Fail-closed: rehydrated output exceeds safe expansion bound."})");
  auto guard = lock();
  EXPECT_EQ(guard->counters.auto_rehydrated_count, 47'663u);
}

// An exception thrown while the raw guard is held leaves the lock poisoned. The next request then
// reports the vault as shredded, and afterwards the guard is no longer poisoned while
// last_event_summary keeps its earlier value.
TEST_F(SocketHandling, APoisonedLockIsRepairedByAShredWithoutASentence) {
  EXPECT_EQ(handle_json({{"op", "sanitize"}, {"text", "anna.keller@example.ch"}})["sanitized_text"],
            "[EMAIL_1]");
  lock()->last_event_summary = "kept";
  try {
    auto guard = app_.state->lock_raw();
    throw std::runtime_error("fault");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(handle_json({{"op", "ping"}})["vault_shredded"], true);
  auto guard = app_.state->lock_raw();
  EXPECT_FALSE(guard.poisoned());
  EXPECT_EQ(guard->last_event_summary, "kept");
}

}  // namespace
}  // namespace quivra_desktop_lib::ipc_socket
