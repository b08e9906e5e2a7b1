#include "byte_search.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quivra_core {
namespace {

// Every byte value at every offset of a word, against a plain loop.
TEST(FindAsciiDigit, AgreesWithAByteLoop) {
  for (int value = 0; value < 256; ++value) {
    for (std::size_t offset = 0; offset < 20; ++offset) {
      std::string text(24, 'x');
      text[offset] = static_cast<char>(value);
      text[22] = '\xFF';
      for (std::size_t from = 0; from <= text.size(); ++from) {
        std::size_t expected = std::string_view::npos;
        for (std::size_t i = from; i < text.size(); ++i) {
          if (text[i] >= '0' && text[i] <= '9') {
            expected = i;
            break;
          }
        }
        ASSERT_EQ(find_ascii_digit(text, from), expected) << value << " at " << offset;
      }
    }
  }
}

TEST(NextSpaceOrNonAscii, AgreesWithAByteLoop) {
  for (int value = 0; value < 256; ++value) {
    for (std::size_t offset = 0; offset < 12; ++offset) {
      std::string text(14, 'x');
      text[offset] = static_cast<char>(value);
      for (std::size_t from = 0; from <= text.size(); ++from) {
        std::size_t expected = from;
        while (expected < text.size() && static_cast<unsigned char>(text[expected]) > 0x20 &&
               static_cast<unsigned char>(text[expected]) < 0x80) {
          ++expected;
        }
        ASSERT_EQ(next_space_or_non_ascii(text, from), expected) << value << " at " << offset;
      }
    }
  }
}

TEST(NextOfBytes, FindsTheNearestOfSeveralBytesMovingForward) {
  const std::string text = "a+b0c+d0";
  NextOfBytes<2> next(text, {'+', '0'});
  EXPECT_EQ(next.at_or_after(0), 1u);
  EXPECT_EQ(next.at_or_after(2), 3u);
  EXPECT_EQ(next.at_or_after(4), 5u);
  EXPECT_EQ(next.at_or_after(8), std::string_view::npos);
}

TEST(AsciiRunEnd, StopsAtTheFirstNonAsciiByte) {
  const std::string text = "0123456789abcdef\xC3\xA9xyz";
  EXPECT_EQ(ascii_run_end(text, 0), 16u);
  EXPECT_EQ(ascii_run_end(text, 17), 17u);
  EXPECT_EQ(ascii_run_end(text, 18), text.size());
}

}  // namespace
}  // namespace quivra_core
