#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// Word runs and name words of the built-in recogniser.
namespace quivra_desktop_lib::tiers {

// A maximal stretch of word characters (alphanumeric, "&", "'", "-", "." and U+2019). `start` and
// `end` cover the whole run, trailing punctuation included; `word` is the run without leading and
// trailing characters that are neither alphanumeric nor "&", viewed in the input.
struct WordSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string_view word;
};

// The first run at or after `from` (a character start) whose word is not empty, into `run`;
// false when there is none. Lets a caller walk the runs without keeping them all.
[[nodiscard]] bool next_word_span(std::string_view text, std::size_t from, WordSpan& run);

// Every run of `text` whose word is not empty, in text order. The views point into `text`.
// Invalid UTF-8 bytes are characters without properties and end a run. Never fails.
[[nodiscard]] std::vector<WordSpan> collect_word_spans(std::string_view text);

// `text` without its leading and trailing non-alphanumeric characters.
[[nodiscard]] std::string_view trim_to_alphanumeric(std::string_view text);

// True for a word that reads as a name: at least two characters once stripped of leading and
// trailing non-alphanumeric characters, an uppercase first character, at least one lowercase
// character, and not one of the common stop words (articles, salutations, weekdays, months, ...).
[[nodiscard]] bool is_capitalized_name_word(std::string_view word);

}  // namespace quivra_desktop_lib::tiers
