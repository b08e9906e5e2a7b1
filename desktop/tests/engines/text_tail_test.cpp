/*
 * Checks tail_lines, which keeps the last count lines of a text in order and joins them with " |
 * ". A final line feed ends a line rather than starting an empty one, and a CRLF ending drops its
 * carriage return. Blank lines still count: three from "a\n\n\nb\n" give " |  | b".
 */
#include "engines/text_tail.hpp"

#include <gtest/gtest.h>

namespace quivra_desktop_lib::engines {
namespace {

TEST(TailLines, KeepsTheLastLinesInOrder) {
  struct Row {
    const char* name;
    std::string_view text;
    std::size_t count;
    std::string_view expected;
  };
  const Row rows[] = {
      {"empty", "", 5, ""},
      {"only a line feed", "\n", 5, ""},
      {"fewer than asked", "a\nb\n", 5, "a | b"},
      {"last of many", "1\n2\n3\n4\n5\n6\n7\n8\n", 5, "4 | 5 | 6 | 7 | 8"},
      {"no final line feed", "1\n2\n3", 2, "2 | 3"},
      {"carriage returns belong to the ending", "a\r\nb\r\n", 5, "a | b"},
      {"a lone carriage return stays", "a\rb\n", 5, "a\rb"},
      {"blank lines count", "a\n\n\nb\n", 3, " |  | b"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(tail_lines(row.text, row.count), row.expected);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::engines
