/*
 * Checks what default_rules returns against fixed expectations: the first rule's JSON form, and
 * for each rule its id, action, built_in flag and pattern. Each pattern is split into canonical
 * tokens by tokens_of, and every token is run through validation, resolve_route and both trust
 * checks.
 */
#include "router/builtin_rules.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "router/canonical_token.hpp"
#include "router/route_resolution.hpp"
#include "router/rule_pattern.hpp"

namespace quivra_desktop_lib::router {
namespace {

// Canonicalises each piece of the pattern in order; the callback returns false for every piece,
// and the token counts checked below rely on all pieces being visited.
std::vector<std::string> tokens_of(const DestinationRule& rule) {
  std::vector<std::string> tokens;
  any_pattern_piece(rule.pattern, [&tokens](std::string_view piece) {
    tokens.push_back(canonicalize_token(piece));
    return false;
  });
  return tokens;
}

// ordered_json keeps insertion order, so this exact string pins both the key order and the builtIn
// spelling.
TEST(BuiltinRules, FirstRuleIsWrittenWithKeysInOrder) {
  const nlohmann::ordered_json written = default_rules().front();
  EXPECT_EQ(written.dump(),
            R"({"id":"veska-local","label":"VESKA Local Chat","pattern":"ch.veska.chat, )"
            R"(veska.exe","platform":"macOS · Windows","action":"passthrough","builtIn":true})");
}

TEST(BuiltinRules, EveryTokenRoutesToItsOwnRuleAndOnlyPassthroughTokensAreTrusted) {
  struct Expected {
    const char* id;
    std::size_t tokens;
    RouteAction action;
  };
  // Counts and actions follow the order of default_rules; the five counts add up to 84 tokens.
  const std::vector<Expected> expected = {
      {"veska-local", 2, RouteAction::passthrough},
      {"local-office-ides", 33, RouteAction::passthrough},
      {"frontier-ai-web", 21, RouteAction::pseudonymise},
      {"chat-mail-ocr", 23, RouteAction::ocr_mask},
      {"swiss-strict-bank", 5, RouteAction::fail_closed},
  };
  const std::vector<DestinationRule> rules = default_rules();
  ASSERT_EQ(rules.size(), expected.size());
  std::set<std::string> seen;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(rules[i].id, expected[i].id);
    EXPECT_EQ(rules[i].action, expected[i].action);
    EXPECT_TRUE(rules[i].built_in);
    const std::vector<std::string> tokens = tokens_of(rules[i]);
    EXPECT_EQ(tokens.size(), expected[i].tokens);
    // Stored as a user rule's pattern is stored: canonical tokens joined by ", ".
    std::string joined;
    for (const std::string& token : tokens) joined += (joined.empty() ? "" : ", ") + token;
    EXPECT_EQ(rules[i].pattern, joined);
    for (const std::string& token : tokens) {
      SCOPED_TRACE(token);
      EXPECT_EQ(validate_rule_pattern(token), token);
      // insert reports false for a token already seen, so a token listed by two rules fails here.
      EXPECT_TRUE(seen.insert(token).second);
      // With fail_closed as the default, a token that matched no rule would come back as
      // fail_closed, which the first four rows would catch and the last could not.
      EXPECT_EQ(resolve_route(token, rules, RouteAction::fail_closed), expected[i].action);
      const bool passthrough = expected[i].action == RouteAction::passthrough;
      EXPECT_EQ(is_trusted_local_workspace(token), passthrough);
      EXPECT_EQ(is_trusted_local_for_rules(token, rules, RouteAction::pseudonymise), passthrough);
    }
  }
  // The PDF viewers are trusted without being in a rule.
  for (const char* viewer : {"com.apple.preview", "evince", "okular"}) {
    EXPECT_TRUE(is_trusted_local_workspace(viewer)) << viewer;
    EXPECT_EQ(resolve_route(viewer, rules, RouteAction::fail_closed), RouteAction::fail_closed);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::router
