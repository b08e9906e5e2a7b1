/*
 * Tests parsing of policy mode text: which spellings map to each PolicyMode, and the exact error
 * text for anything else.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "state/operating_mode.hpp"
#include "state/policy_mode.hpp"

namespace quivra_desktop_lib::state {
namespace {

TEST(PolicyModeText, AcceptsTheSpellingsInAnyCaseAndSpacing) {
  struct Row {
    const char* text;
    std::optional<PolicyMode> expected;
    const char* error;
  };
  // Case, surrounding whitespace (including the non-ASCII spaces in the escapes) and a dash or
  // underscore separator are ignored, and both the -ize and -ise spellings are accepted; an inner
  // space is refused.
  const std::vector<Row> rows = {
      {"  FAIL-CLOSED  ", PolicyMode::fail_closed, ""},
      {"Fail_Closed", PolicyMode::fail_closed, ""},
      {"failclosed", PolicyMode::fail_closed, ""},
      {"Pseudonymize", PolicyMode::pseudonymise, ""},
      {"pseudonymise", PolicyMode::pseudonymise, ""},
      {"\u3000passthrough\u2003", PolicyMode::passthrough, ""},
      {"\tPassThrough\n", PolicyMode::passthrough, ""},
      {"fail closed", std::nullopt, "Unsupported policy mode: 'fail closed'"},
      {"", std::nullopt, "Unsupported policy mode: ''"},
      {"  \u3000 ", std::nullopt, "Unsupported policy mode: ''"},
      {" Mask ", std::nullopt, "Unsupported policy mode: 'mask'"},
      {"PASSTHRÖUGH", std::nullopt, "Unsupported policy mode: 'passthrÖugh'"},
      {"pass\xff", std::nullopt, "Unsupported policy mode: 'pass\xff'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const auto parsed = parse_policy_mode(row.text);
    if (row.expected) {
      EXPECT_EQ(parsed, *row.expected);
    } else {
      ASSERT_FALSE(parsed.has_value());
      // The error quotes the input trimmed and with ASCII letters lowered, so Ö stays upper case
      // and a lone invalid byte is echoed as it was.
      EXPECT_EQ(parsed.error(), row.error);
    }
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::state
