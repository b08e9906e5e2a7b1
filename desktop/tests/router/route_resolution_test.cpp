/*
 * Drives resolve_route, is_trusted_local_for_rules and is_trusted_local_workspace through a table
 * of identifiers, each checked against the built-in rules or no rules, plus at most one extra user
 * rule. The rows pin how identifiers are canonicalised before whole-token comparison, how an
 * identifier that canonicalises to nothing falls back to the default, and that an added rule can
 * tighten but not loosen the route a built-in rule gives. Two further tests feed megabyte-long
 * inputs and check is_quivra_self.
 */
#include "router/route_resolution.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "router/builtin_rules.hpp"

namespace quivra_desktop_lib::router {
namespace {

// none starts from an empty list, so only the extra rule, if any, and the default route can
// decide.
enum class Rules { built_in, none };

struct RouteRow {
  const char* name;
  std::string identifier;
  RouteAction default_route;
  Rules base;
  // Appended after the base rules, so it is always last in the list.
  std::optional<DestinationRule> extra;
  RouteAction expected;
  // Depends on the rules and the default route; trusted_workspace below depends on the identifier
  // alone.
  bool trusted_for_rules;
  bool trusted_workspace;
};

// Every user rule shares one id, label and platform; only pattern, action and built_in vary. The
// rows show that a passthrough match from a rule flagged built_in gives trust for rules only when
// is_trusted_local_workspace also holds for the identifier.
DestinationRule user_rule(std::string pattern, RouteAction action, bool built_in = false) {
  return DestinationRule{"custom-1", "User rule", std::move(pattern), "Linux", action, built_in};
}

constexpr auto kPass = RouteAction::passthrough;
constexpr auto kPseudo = RouteAction::pseudonymise;
constexpr auto kMask = RouteAction::ocr_mask;
constexpr auto kBlock = RouteAction::fail_closed;

TEST(RouteResolution, ResolvesAndTrustsByWholeCanonicalToken) {
  // Across these rows, an identifier that canonicalises to nothing, such as "..." or " . ", or a
  // process id, takes the default route, except that a passthrough default becomes pseudonymise;
  // an ocr_mask or fail_closed default stays. Trust for rules needs the resolved route to be
  // passthrough, and that alone is not enough: "com.apple" under a passthrough default resolves to
  // passthrough yet is not trusted.
  const std::vector<RouteRow> rows = {
      {"padded capitals and trailing dot still name Word", "  COM.Microsoft.Word.  ", kPseudo,
       Rules::built_in, std::nullopt, kPass, true, true},
      {"Unicode spaces around an identifier are trimmed", "\u3000com.microsoft.word\u2003", kPseudo,
       Rules::built_in, std::nullopt, kPass, true, true},
      {"only full stops under passthrough is never passed", "...", kPass, Rules::built_in,
       std::nullopt, kPseudo, false, false},
      {"only full stops under pseudonymise", "...", kPseudo, Rules::built_in, std::nullopt, kPseudo,
       false, false},
      {"only full stops under fail_closed", "...", kBlock, Rules::built_in, std::nullopt, kBlock,
       false, false},
      {"spaced full stop under passthrough", " . ", kPass, Rules::built_in, std::nullopt, kPseudo,
       false, false},
      {"spaced full stop under ocr_mask keeps the mask", " . ", kMask, Rules::built_in,
       std::nullopt, kMask, false, false},
      {"empty identifier under fail_closed", "", kBlock, Rules::built_in, std::nullopt, kBlock,
       false, false},
      {"space uncovered by the dot strip is kept and matches nothing", "com.microsoft.word. .",
       kPass, Rules::built_in, std::nullopt, kPass, false, false},
      {"a process id in capitals is like an empty identifier", "PID:4711", kPass, Rules::built_in,
       std::nullopt, kPseudo, false, false},
      {"a rule listing the process id does not reach it", "pid:4711", kPass, Rules::built_in,
       user_rule("pid:4711", kPass), kPseudo, false, false},
      {"a stricter user rule beats the built-in passthrough", "com.microsoft.word", kPseudo,
       Rules::built_in, user_rule("com.microsoft.word", kBlock), kBlock, false, true},
      {"a user passthrough rule cannot loosen a built-in mask", "com.apple.mail", kPseudo,
       Rules::built_in, user_rule("com.apple.mail", kPass), kMask, false, false},
      {"the PDF viewer matches no rule but is a trusted workspace", "com.apple.preview", kPseudo,
       Rules::built_in, std::nullopt, kPseudo, false, true},
      {"the PDF viewer under the passthrough policy is trusted for rules", "com.apple.preview",
       kPass, Rules::built_in, std::nullopt, kPass, true, true},
      {"a user passthrough rule makes an unlisted editor trusted", "org.example.editor", kPseudo,
       Rules::built_in, user_rule("org.example.editor", kPass), kPass, true, false},
      {"the same rule flagged built-in does not", "org.example.editor", kPseudo, Rules::built_in,
       user_rule("org.example.editor", kPass, true), kPass, false, false},
      {"rule pieces are canonicalised before comparing", "org.example.editor", kPseudo,
       Rules::built_in, user_rule(" , Org.Example.EDITOR.. ,x", kPass), kPass, true, false},
      {"the start of an identifier is no token match", "com.apple", kPass, Rules::built_in,
       std::nullopt, kPass, false, false},
      {"a prefix piece does not match the longer identifier", "com.apple.mail", kPseudo,
       Rules::built_in, user_rule("com.apple", kBlock), kMask, false, false},
      {"an executable's stem is no token match", "chrome", kPass, Rules::built_in, std::nullopt,
       kPass, false, false},
      {"an empty rule list gives the default", "org.x.y", kMask, Rules::none, std::nullopt, kMask,
       false, false},
      // Window classes as X11 reports them, one per built-in rule that names Linux applications.
      {"LibreOffice Writer's class is a trusted office app", "libreoffice-writer", kPseudo,
       Rules::built_in, std::nullopt, kPass, true, true},
      {"Firefox's capitalised class is an AI browser, even under passthrough", "Firefox", kPass,
       Rules::built_in, std::nullopt, kPseudo, false, false},
      {"Debian's Thunderbird class is a mail client", "thunderbird-default", kPseudo,
       Rules::built_in, std::nullopt, kMask, false, false},
      {"Cursor's class hits the strict gate", "Cursor", kPseudo, Rules::built_in, std::nullopt,
       kBlock, false, false},
      {"a Linux PDF viewer is a trusted workspace that takes the default route", "evince", kPseudo,
       Rules::built_in, std::nullopt, kPseudo, false, true},
      {"invalid UTF-8 before an identifier matches nothing",
       "\xff"
       "com.microsoft.word",
       kPseudo, Rules::built_in, std::nullopt, kPseudo, false, false},
      {"a cut multi-byte character at the end is not read past", "com.microsoft.word\xe2\x80",
       kPseudo, Rules::built_in, std::nullopt, kPseudo, false, false},
  };
  // The rule list is rebuilt for each row, so one row's extra rule never reaches the next.
  for (const RouteRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<DestinationRule> rules;
    if (row.base == Rules::built_in) rules = default_rules();
    if (row.extra) rules.push_back(*row.extra);
    // Only the identifier varies; the name, platform and window text are the same in every row.
    const platform::FrontmostApp app{row.identifier, "App", "macos", "Window"};
    EXPECT_EQ(resolve_route(app, rules, row.default_route), row.expected);
    EXPECT_EQ(is_trusted_local_for_rules(app, rules, row.default_route), row.trusted_for_rules);
    EXPECT_EQ(is_trusted_local_workspace(row.identifier), row.trusted_workspace);
  }
}

// 1 << 20 is 1,048,576 characters. The comma-only pattern yields no piece, so it blocks nothing;
// the other pattern's one piece loses its trailing dot and then equals huge, so huge resolves to
// passthrough. An identifier of only commas matches neither rule and gets the pseudonymise
// default.
TEST(RouteResolution, HugeIdentifiersAndPatternsAreReadSafely) {
  const std::string huge(1 << 20, 'a');
  const std::string commas(1 << 20, ',');
  std::vector<DestinationRule> rules = default_rules();
  rules.push_back(user_rule(commas, kBlock));
  rules.push_back(user_rule(commas + huge + ".", kPass));
  EXPECT_EQ(resolve_route(huge, rules, kPseudo), kPass);
  EXPECT_TRUE(is_trusted_local_for_rules(huge, rules, kPseudo));
  EXPECT_EQ(resolve_route(commas, rules, kPseudo), kPseudo);
  EXPECT_FALSE(is_trusted_local_workspace(huge));
}

TEST(RouteResolution, RecognisesItselfByIdentifierOnly) {
  struct Row {
    const char* identifier;
    const char* name;
    bool expected;
  };
  // Matching is on the canonical identifier alone: spacing, capitals and trailing dots are
  // ignored, the name is not consulted, and a shorter or longer dotted form than
  // app.quivra.desktop does not count.
  const std::vector<Row> rows = {
      {"app.quivra.desktop", "Something", true},
      {" APP.Quivra.Desktop.. ", "Something", true},
      {"Quivra.exe", "Something", true},
      {"QUIVRA-DESKTOP.EXE", "Something", true},
      {"", "Quivra", false},
      {"quivra", "Quivra", false},
      {"app.quivra", "Quivra", false},
      {"app.quivra.desktop.helper", "Quivra", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.identifier);
    EXPECT_EQ(is_quivra_self(platform::FrontmostApp{row.identifier, row.name, "linux", {}}),
              row.expected);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::router
