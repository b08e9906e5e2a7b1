/*
 * Checks the byte-search helpers against plain reference loops: each of the 256 byte values is
 * placed at many offsets, and the helpers must agree with the loops from every start position. It
 * also tests finding several bytes while moving forward, and that find_each_marker matches one
 * search per marker, overlaps included. Further tests cover which MarkerSet byte lists count as
 * consistent, and where an ASCII run ends before a multi-byte character.
 */
#include "byte_search.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quivra_core {
namespace {

// Every byte value at every offset of a word, against a plain loop.
TEST(FindAsciiDigit, AgreesWithAByteLoop) {
  for (int value = 0; value < 256; ++value) {
    for (std::size_t offset = 0; offset < 20; ++offset) {
      std::string text(24, 'x');
      text[offset] = static_cast<char>(value);
      // Puts a high byte after every planted value; offsets stay below 20, so the planted byte
      // never lands on it.
      text[22] = '\xFF';
      // Includes from == size, where the only correct answer is npos.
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
        // The reference stops at any byte up to 0x20 or from 0x80, and gives the text size when
        // there is none.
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
  // '+' is at 1 and 5 and '0' at 3 and 7; each call starts at or beyond the previous answer.
  const std::string text = "a+b0c+d0";
  NextOfBytes<2> next(text, {'+', '0'});
  EXPECT_EQ(next.at_or_after(0), 1u);
  EXPECT_EQ(next.at_or_after(2), 3u);
  EXPECT_EQ(next.at_or_after(4), 5u);
  EXPECT_EQ(next.at_or_after(8), std::string_view::npos);
}

// Every occurrence of `marker`, overlapping ones included.
std::vector<std::size_t> occurrences_of(std::string_view text, std::string_view marker) {
  std::vector<std::size_t> found;
  // Restarting at pos + 1 also reports overlapping occurrences.
  for (std::size_t pos = text.find(marker); pos != std::string_view::npos;
       pos = text.find(marker, pos + 1)) {
    found.push_back(pos);
  }
  return found;
}

// Markers anchored on their first byte and on a later one, sharing anchors and prefixes, placed at
// every offset around the sixteen-byte blocks and in the bytes after the last whole block.
TEST(FindEachMarker, AgreesWithOneSearchPerMarker) {
  // Each marker gives the offset of its anchor byte. The anchor list holds those bytes once each,
  // and the next list holds the byte after each anchor; here 'r' appears twice in the next list
  // and still counts as consistent.
  constexpr MarkerSet<6, 3, 4> kSet = {{"Dr. ", "Dr. med. ", "EUR", "USD", "SFr.", "Fr."},
                                       {0, 0, 1, 0, 1, 0},
                                       {'D', 'U', 'F'},
                                       {'r', 'R', 'S', 'r'}};
  static_assert(kSet.consistent());
  // "DrU" and "UR" share anchors and prefixes with markers without completing one, and each text
  // ends in a real "Dr. ".
  const std::string_view pieces[] = {"Dr. med. ", "EUR", "SFr.", "Fr.", "USD", "DrU", "UR"};
  for (const std::string_view piece : pieces) {
    for (std::size_t offset = 0; offset < 40; ++offset) {
      for (std::size_t tail = 0; tail < 3; ++tail) {
        const std::string text =
            std::string(offset, 'x') + std::string(piece) + "Dr. " + std::string(tail, 'y');
        const auto found = find_each_marker(text, kSet);
        for (std::size_t m = 0; m < kSet.markers.size(); ++m) {
          EXPECT_EQ(std::vector<std::size_t>(found[m].begin(), found[m].end()),
                    occurrences_of(text, kSet.markers[m]))
              << text << " / " << kSet.markers[m];
        }
      }
    }
  }
}

TEST(MarkerSet, ConsistentOnlyWhenTheByteListsDescribeTheMarkers) {
  constexpr std::array<std::string_view, 2> kMarkers = {"CHF", "EUR"};
  constexpr MarkerSet<2, 2, 2> kGood = {kMarkers, {0, 1}, {'C', 'U'}, {'H', 'R'}};
  // EUR anchored at 0 needs 'E' among the anchors.
  constexpr MarkerSet<2, 2, 2> kMissingAnchor = {kMarkers, {0, 0}, {'C', 'U'}, {'H', 'U'}};
  // EUR anchored on 'U' needs the following 'R' among the next bytes.
  constexpr MarkerSet<2, 2, 2> kMissingNext = {kMarkers, {0, 1}, {'C', 'U'}, {'H', 'E'}};
  // An anchor on a marker's last byte has no following byte.
  constexpr MarkerSet<2, 2, 2> kAnchorOnLastByte = {kMarkers, {0, 2}, {'C', 'R'}, {'H', 'R'}};
  constexpr MarkerSet<2, 2, 2> kRepeatedAnchor = {kMarkers, {0, 1}, {'C', 'C'}, {'H', 'R'}};
  static_assert(kGood.consistent());
  static_assert(!kMissingAnchor.consistent());
  static_assert(!kMissingNext.consistent());
  static_assert(!kAnchorOnLastByte.consistent());
  static_assert(!kRepeatedAnchor.consistent());
}

TEST(AsciiRunEnd, StopsAtTheFirstNonAsciiByte) {
  // Sixteen ASCII bytes are followed by a two-byte character at 16 and 17. A start on its second
  // byte stops at once, and a start at 18 runs to the end.
  const std::string text = "0123456789abcdef\xC3\xA9xyz";
  EXPECT_EQ(ascii_run_end(text, 0), 16u);
  EXPECT_EQ(ascii_run_end(text, 17), 17u);
  EXPECT_EQ(ascii_run_end(text, 18), text.size());
}

}  // namespace
}  // namespace quivra_core
