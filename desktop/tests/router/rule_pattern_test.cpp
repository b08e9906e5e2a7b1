/*
 * Table tests for validate_rule_pattern, which turns a comma-separated list of app identifiers
 * into a canonical form or returns one exact error text. Pieces are trimmed, lowercased and
 * stripped of trailing dots, and empty pieces are dropped. There must be 1 to 32 pieces, each at
 * most 128 bytes, and the first bad piece names the error. A second test checks that megabyte
 * inputs still give the plain messages.
 */
#include "router/rule_pattern.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quivra_desktop_lib::router {
namespace {

// Used both when no piece is left and when more than 32 pieces remain.
constexpr const char* kCountMessage =
    "Rule pattern must contain between 1 and 32 comma-separated app identifiers.";

// Builds "app0,app1,…," with a trailing comma, so pieces(2) is "app0,app1,"; the empty last piece
// is dropped, leaving exactly count identifiers.
std::string pieces(int count) {
  std::string pattern;
  for (int i = 0; i < count; ++i) pattern.append("app").append(std::to_string(i)).append(",");
  return pattern;
}

struct PatternRow {
  const char* name;
  std::string pattern;
  // The canonical pattern, or the error message.
  std::string expected;
  // Chooses whether result.error() or *result is compared with expected.
  bool valid;
};

TEST(RulePattern, CanonicalisesOrNamesTheFirstFailingPiece) {
  const std::vector<PatternRow> rows = {
      {"spaces, trailing dots, capitals and empty pieces", "  Com.Example.Editor.. , ,Notes_App-2 ",
       "com.example.editor, notes_app-2", true},
      {"Unicode spaces are trimmed", "\u3000Notes.App\u2003", "notes.app", true},
      {"only commas and spaces", ",, , ", kCountMessage, false},
      {"empty", "", kCountMessage, false},
      {"32 pieces are allowed", pieces(32), "", true},
      {"33 pieces are too many", pieces(33), kCountMessage, false},
      {"the bare extension", ".exe", "Invalid rule identifier token: '.exe'", false},
      {"the bare extension behind a trailing dot", " .EXE. ",
       "Invalid rule identifier token: '.exe'", false},
      {"too short", "ab", "Invalid rule identifier token: 'ab'", false},
      {"the first failing piece decides", "ab, com/evil", "Invalid rule identifier token: 'ab'",
       false},
      {"a slash", "com/evil", "Disallowed characters in rule identifier: 'com/evil'", false},
      {"a non-ASCII letter", "café.app", "Disallowed characters in rule identifier: 'café.app'",
       false},
      {"128 bytes", std::string(128, 'x'), std::string(128, 'x'), true},
      {"129 bytes", std::string(129, 'x'),
       "Invalid rule identifier token: '" + std::string(129, 'x') + "'", false},
      {"invalid UTF-8 is a disallowed character", "abc\xff",
       "Disallowed characters in rule identifier: 'abc\xff'", false},
      {"a cut multi-byte character", "ab\xe2\x80",
       "Disallowed characters in rule identifier: "
       "'ab\xe2\x80'",
       false},
  };
  for (const PatternRow& row : rows) {
    SCOPED_TRACE(row.name);
    const auto result = validate_rule_pattern(row.pattern);
    // ASSERT stops the row before error() is read on a success or the value on a failure.
    ASSERT_EQ(result.has_value(), row.valid);
    if (!row.valid) {
      EXPECT_EQ(result.error(), row.expected);
    } else if (!row.expected.empty()) {
      // An empty expected skips the value check, as for the 32-piece row whose canonical text is
      // not spelled out.
      EXPECT_EQ(*result, row.expected);
    }
  }
}

TEST(RulePattern, MegabyteInputsGiveThePlainMessages) {
  // 1 << 20 commas leave zero pieces, so the count message comes back and not a token error.
  EXPECT_EQ(validate_rule_pattern(std::string(1 << 20, ',')).error(), kCountMessage);
  const std::string token(1 << 20, 'a');
  // A single 1 MiB token fails the length rule, and the message still echoes the whole token.
  EXPECT_EQ(validate_rule_pattern(token).error(), "Invalid rule identifier token: '" + token + "'");
}

}  // namespace
}  // namespace quivra_desktop_lib::router
