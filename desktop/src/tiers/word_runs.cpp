#include "tiers/word_runs.hpp"

#include <algorithm>
#include <array>

#include "quivra_core/unicode.hpp"

namespace quivra_desktop_lib::tiers {
namespace {

namespace unicode = quivra_core::unicode;

constexpr std::array<std::string_view, 83> kStopWords = {"Die",
                                                         "Der",
                                                         "Das",
                                                         "Den",
                                                         "Dem",
                                                         "Des",
                                                         "Ein",
                                                         "Eine",
                                                         "Einer",
                                                         "Einem",
                                                         "Einen",
                                                         "Und",
                                                         "Oder",
                                                         "Aber",
                                                         "Nicht",
                                                         "Sehr",
                                                         "Bitte",
                                                         "Danke",
                                                         "Hallo",
                                                         "Guten",
                                                         "Tag",
                                                         "Herr",
                                                         "Frau",
                                                         "Dr",
                                                         "Prof",
                                                         "Art",
                                                         "Abs",
                                                         "Lit",
                                                         "Ziff",
                                                         "BGE",
                                                         "OR",
                                                         "ZGB",
                                                         "StGB",
                                                         "BankG",
                                                         "FINMA",
                                                         "Switzerland",
                                                         "Schweiz",
                                                         "Suisse",
                                                         "Svizzera",
                                                         "Swiss",
                                                         "The",
                                                         "This",
                                                         "That",
                                                         "With",
                                                         "From",
                                                         "Into",
                                                         "About",
                                                         "After",
                                                         "Before",
                                                         "Montag",
                                                         "Dienstag",
                                                         "Mittwoch",
                                                         "Donnerstag",
                                                         "Freitag",
                                                         "Samstag",
                                                         "Sonntag",
                                                         "Monday",
                                                         "Tuesday",
                                                         "Wednesday",
                                                         "Thursday",
                                                         "Friday",
                                                         "Saturday",
                                                         "Sunday",
                                                         "Januar",
                                                         "Februar",
                                                         "M\u00E4rz",
                                                         "April",
                                                         "Mai",
                                                         "Juni",
                                                         "Juli",
                                                         "August",
                                                         "September",
                                                         "Oktober",
                                                         "November",
                                                         "Dezember",
                                                         "Mandatsnotiz",
                                                         "Zusammenfassung",
                                                         "Vertrag",
                                                         "Klage",
                                                         "Antrag",
                                                         "Pr\u00FCfung",
                                                         "Zahlung",
                                                         "Betrag"};

bool is_stop_word(std::string_view word) {
  // Sorted once; the recogniser asks for every run of the text.
  static const auto sorted = [] {
    auto words = kStopWords;
    std::sort(words.begin(), words.end());
    return words;
  }();
  return std::binary_search(sorted.begin(), sorted.end(), word);
}

// U+2019 RIGHT SINGLE QUOTATION MARK.
constexpr char32_t kRightSingleQuote = 0x2019;

bool is_run_char(char32_t c) {
  return c == '&' || c == '\'' || c == '-' || c == '.' || c == kRightSingleQuote ||
         unicode::is_alphanumeric(c);
}

// `text` without leading and trailing characters for which `keep` is false.
template <typename Keep>
std::string_view trim_chars(std::string_view text, Keep keep) {
  std::size_t start = 0;
  while (start < text.size()) {
    const auto decoded = unicode::decode_at(text, start);
    if (keep(decoded.code_point)) break;
    start += decoded.length;
  }
  std::size_t end = text.size();
  while (end > start) {
    const std::size_t previous = unicode::previous_char_start(text, end);
    if (keep(unicode::decode_at(text, previous).code_point)) break;
    end = previous;
  }
  return text.substr(start, end - start);
}

}  // namespace

bool next_word_span(std::string_view text, std::size_t from, WordSpan& run) {
  std::size_t pos = from;
  while (pos < text.size()) {
    auto decoded = unicode::decode_at(text, pos);
    if (!is_run_char(decoded.code_point)) {
      pos += decoded.length;
      continue;
    }
    const std::size_t start = pos;
    while (pos < text.size()) {
      decoded = unicode::decode_at(text, pos);
      if (!is_run_char(decoded.code_point)) break;
      pos += decoded.length;
    }
    const std::string_view word = trim_chars(text.substr(start, pos - start), [](char32_t c) {
      return c == '&' || unicode::is_alphanumeric(c);
    });
    if (!word.empty()) {
      run = {start, pos, word};
      return true;
    }
  }
  return false;
}

std::vector<WordSpan> collect_word_spans(std::string_view text) {
  std::vector<WordSpan> runs;
  WordSpan run;
  for (std::size_t from = 0; next_word_span(text, from, run); from = run.end) runs.push_back(run);
  return runs;
}

std::string_view trim_to_alphanumeric(std::string_view text) {
  return trim_chars(text, unicode::is_alphanumeric);
}

bool is_capitalized_name_word(std::string_view word) {
  const std::string_view core = trim_to_alphanumeric(word);
  std::size_t characters = 0;
  bool has_lowercase = false;
  for (std::size_t pos = 0; pos < core.size();) {
    const auto decoded = unicode::decode_at(core, pos);
    if (characters == 0 && !unicode::is_uppercase(decoded.code_point)) return false;
    has_lowercase = has_lowercase || unicode::is_lowercase(decoded.code_point);
    ++characters;
    pos += decoded.length;
    if (characters >= 2 && has_lowercase) break;
  }
  return characters >= 2 && has_lowercase && !is_stop_word(core);
}

}  // namespace quivra_desktop_lib::tiers
