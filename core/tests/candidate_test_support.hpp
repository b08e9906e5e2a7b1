#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "candidate.hpp"

namespace quivra_core::testing {

// One candidate a detector must propose. Labels left unset are not compared; the key and the
// replacement always are (unset: the candidate has none).
struct ExpectedCandidate {
  std::string kind;
  std::string value;
  std::optional<std::string> layer = std::nullopt;
  std::optional<std::string> validator = std::nullopt;
  std::optional<std::uint8_t> priority = std::nullopt;
  std::optional<std::string> canonical_key = std::nullopt;
  std::optional<std::string> replacement = std::nullopt;
  // Set: the range is this occurrence of `value` in the text, counted from 0 (overlapping
  // occurrences count). Unset: the range only has to hold `value`.
  std::optional<std::size_t> occurrence = std::nullopt;
};

// Where the nth occurrence of `value` starts in `text`, or npos.
inline std::size_t nth_find(std::string_view text, std::string_view value, std::size_t n) {
  std::size_t at = text.find(value);
  for (; n > 0 && at != std::string_view::npos; --n) at = text.find(value, at + 1);
  return at;
}

// Compares what a detector proposed on `text` with `expected`, in order.
inline void expect_candidates(std::string_view text, const CandidateList& found,
                              std::span<const ExpectedCandidate> expected) {
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(i);
    const Candidate& got = found[i];
    const ExpectedCandidate& want = expected[i];
    EXPECT_EQ(got.kind(), want.kind);
    ASSERT_LE(got.start, got.end);
    ASSERT_LE(got.end, text.size());
    EXPECT_EQ(got.value_in(text), want.value);
    if (want.occurrence.has_value()) {
      const std::size_t start = nth_find(text, want.value, *want.occurrence);
      ASSERT_NE(start, std::string_view::npos);
      EXPECT_EQ(got.start, start);
      EXPECT_EQ(got.end, start + want.value.size());
    }
    if (want.layer.has_value()) {
      EXPECT_EQ(got.layer(), *want.layer);
    }
    if (want.validator.has_value()) {
      EXPECT_EQ(got.validator(), *want.validator);
    }
    if (want.priority.has_value()) {
      EXPECT_EQ(got.priority, *want.priority);
    }
    const auto as_string = [](std::optional<std::string_view> v) {
      return v.transform([](std::string_view t) { return std::string(t); });
    };
    EXPECT_EQ(as_string(found.key_of(got)), want.canonical_key);
    EXPECT_EQ(as_string(found.replacement_of(got)), want.replacement);
  }
}

}  // namespace quivra_core::testing
