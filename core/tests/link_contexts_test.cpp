#include "link_contexts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quivra_core::vault {
namespace {

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

Ranges ranges_of(std::string_view text) {
  Ranges out;
  for (const LinkContext& c : find_link_contexts(text)) out.emplace_back(c.start, c.end);
  return out;
}

// Exact boundaries: where each context starts, where it stops, and where scanning resumes.
TEST(FindLinkContexts, RangeBoundaries) {
  struct Case {
    const char* name;
    std::string text;
    Ranges expected;
  };
  const Case cases[] = {
      {"tag_ends_after_gt", "x<a href='>'>y", {{1, 13}}},
      {"unclosed_quote_runs_to_end", "<a b=\"c>", {{0, 8}}},
      {"inline_target_starts_at_bracket", "[t](u) v", {{2, 6}}},
      {"inline_target_blank_line_stops_before_first_lf", "](u\n\nv", {{0, 3}}},
      {"inline_target_crlf_blank_line", "](u\n\r\nv", {{0, 3}}},
      {"reference_line_without_lf", "  [a]: b", {{2, 8}}},
      {"reference_stops_before_lf", "[a]: b\nc", {{0, 6}}},
      {"css_url", "x url(a(b)c) y", {{2, 12}}},
      {"url_stops_at_space", "a https://h/p b", {{2, 13}}},
      {"url_scan_resumes_at_end", "https://a<b>", {{0, 9}, {9, 12}}},
      {"protocol_relative", "(//h/p)", {{1, 7}}},
      {"tag_holds_url", "<a href=https://h>x https://g", {{0, 18}, {20, 29}}},
      {"multi_byte_text_between", "\xC3\xA9<b>\xE2\x82\xAC", {{2, 5}}},
      {"no_context", "plain [text] and a < b", {}},
      {"inline_target_right_after_tag", "<b>](x)", {{0, 3}, {3, 7}}},
      {"scheme_right_after_tag", "<b>http://x", {{0, 3}, {3, 11}}},
      {"scheme_glued_to_word", "xjavascript:a b", {{1, 13}}},
      {"reference_indented_three", "x\n   [a]: b", {{5, 11}}},
      {"reference_indented_four", "x\n    [a]: b", {}},
      {"reference_label_on_later_line", "[a]\n]: b", {}},
      {"reference_holds_later_triggers", "[a]: <b> url(c)\nd", {{0, 15}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ranges_of(c.text), c.expected);
  }
}

// Random texts dense in link syntax: the scanner, which jumps over stretches where no context can
// start, must find exactly what trying every byte finds.
TEST(FindLinkContexts, AgreesWithTheByteByByteWalk) {
  const std::string_view pieces[] = {
      "<",   "a",        "[",           "]",     "(",      ")",       ":",       "/",
      "//h", " ",        "\n",          "\n\n",  "url(",   "URL(",    "http",    "s://",
      "\"",  "'",        "javascript:", "data:", "x",      ">",       "mailto:", "  [",
      "]:",  "\xC3\xA9", "wss://",      "blob:", "ftp://", "file://", "!",       "\r\n"};
  std::uint64_t state = 11;
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int n = 0; n < 40; ++n) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      text += pieces[(state >> 33) % std::size(pieces)];
    }
    const auto expected = find_link_contexts_byte_by_byte(text);
    const auto found = find_link_contexts(text);
    ASSERT_EQ(found.size(), expected.size()) << "round " << round;
    for (std::size_t i = 0; i < found.size(); ++i) {
      ASSERT_EQ(found[i].start, expected[i].start) << "round " << round;
      ASSERT_EQ(found[i].end, expected[i].end) << "round " << round;
    }
    // Every "[" a caller asks about, also after skipping some as a placeholder does and after
    // walking past some without asking, must be in a context exactly when an expected range
    // holds it.
    LinkContextScanner scanner(text);
    const std::size_t skip = round % 4;
    std::size_t walked = 0;
    for (std::size_t open = scanner.next_open_bracket(0); open != std::string::npos;
         open = scanner.next_open_bracket(open + 1 + skip)) {
      if (++walked <= skip) continue;
      const bool held = std::any_of(expected.begin(), expected.end(), [&](const LinkContext& c) {
        return c.start <= open && open < c.end;
      });
      ASSERT_EQ(scanner.in_link_context(open), held) << "round " << round << " at " << open;
    }
  }
}

}  // namespace
}  // namespace quivra_core::vault
