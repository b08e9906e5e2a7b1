/*
 * Splits text into word runs and decides which words look like names, for the built-in recogniser.
 * next_word_span scans forward over run characters, trims each run with trim_word and skips runs
 * that trim to nothing; collect_word_spans repeats it from each run's end.
 * is_capitalized_name_word checks the shape of a trimmed word, then rejects it if it is a stop
 * word. The stop words sit in a bucketed lookup built once and shared by all calls. ASCII bytes
 * are classified inline, and only other characters are decoded.
 */
#include "tiers/word_runs.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "quivra_core/unicode.hpp"

namespace quivra_desktop_lib::tiers {
namespace {

namespace unicode = quivra_core::unicode;

// Matched byte for byte and case-sensitively against the whole trimmed word, so "Dr" is a hit but
// "dr" is not. Lengths count bytes, so an entry with a non-ASCII letter is longer than its letter
// count.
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

// The stop words by first letter and length (every one starts with an ASCII capital and is at
// most 15 bytes long), so a word is compared with the few that could equal it. The recogniser asks
// for every word run of the text.
class StopWords {
 public:
  // Each word goes into exactly one bucket, so a lookup compares only against words sharing its
  // first letter and byte length.
  StopWords() {
    for (const std::string_view word : kStopWords) buckets_[bucket(word)].push_back(word);
  }
  [[nodiscard]] bool contains(std::string_view word) const {
    // Words that fit no bucket are rejected before indexing. This keeps bucket() inside the array:
    // a first byte outside A to Z or a length over 15 would compute a slot past its bounds.
    if (word.empty() || word.size() > kLongest || word[0] < 'A' || word[0] > 'Z') return false;
    const auto& candidates = buckets_[bucket(word)];
    return std::find(candidates.begin(), candidates.end(), word) != candidates.end();
  }

 private:
  static constexpr std::size_t kLongest = 15;
  // Checks every entry against the bucket rule at compile time, so adding a lowercase-initial or
  // longer word fails the build.
  static_assert(std::ranges::all_of(kStopWords, [](std::string_view word) {
    return word.size() <= kLongest && word[0] >= 'A' && word[0] <= 'Z';
  }));
  // One row per capital letter and one column per byte length 0 to 15. Example: "Dr" gives 3 * 16
  // + 2 = 50, and "Zusammenfassung" gives 25 * 16 + 15 = 415, the last of the 416 slots.
  static std::size_t bucket(std::string_view word) {
    return static_cast<std::size_t>(word[0] - 'A') * (kLongest + 1) + word.size();
  }
  std::array<std::vector<std::string_view>, 26 * (kLongest + 1)> buckets_;
};

bool is_stop_word(std::string_view word) {
  // Built on the first call and kept for the process; the function-local static makes that first
  // construction thread-safe.
  static const StopWords stop_words;
  return stop_words.contains(word);
}

// U+2019 RIGHT SINGLE QUOTATION MARK.
constexpr char32_t kRightSingleQuote = 0x2019;

bool is_run_char(char32_t c) {
  return c == '&' || c == '\'' || c == '-' || c == '.' || c == kRightSingleQuote ||
         unicode::is_alphanumeric(c);
}

constexpr bool is_ascii_alphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Most text is ASCII, whose properties need no lookup: each test below answers an ASCII byte in
// line and decodes only the other characters. `length` receives the character's length.
bool run_char_at(std::string_view text, std::size_t pos, std::size_t& length) {
  const char c = text[pos];
  if (static_cast<unsigned char>(c) < 0x80) {
    length = 1;
    return is_ascii_alphanumeric(c) || c == '&' || c == '\'' || c == '-' || c == '.';
  }
  // Only non-ASCII lead bytes are decoded. length then moves the caller past the whole character,
  // so scanning stays on character starts.
  const auto decoded = unicode::decode_at(text, pos);
  length = decoded.length;
  return is_run_char(decoded.code_point);
}

bool alphanumeric_at(std::string_view text, std::size_t pos, std::size_t& length) {
  const char c = text[pos];
  if (static_cast<unsigned char>(c) < 0x80) {
    length = 1;
    return is_ascii_alphanumeric(c);
  }
  const auto decoded = unicode::decode_at(text, pos);
  length = decoded.length;
  return unicode::is_alphanumeric(decoded.code_point);
}

// `text` without leading and trailing characters that are neither alphanumeric nor, when
// `keep_ampersand`, "&".
std::string_view trim_word(std::string_view text, bool keep_ampersand) {
  // keep sets length through alphanumeric_at even when the test fails; the forward loop uses that
  // to step over the rejected character.
  const auto keep = [&](std::size_t pos, std::size_t& length) {
    return alphanumeric_at(text, pos, length) || (keep_ampersand && text[pos] == '&');
  };
  std::size_t length = 0;
  std::size_t start = 0;
  while (start < text.size() && !keep(start, length)) start += length;
  std::size_t end = text.size();
  // Steps back one character at a time: an ASCII byte is one character, otherwise
  // previous_char_start finds where the multi-byte character begins. Only the ends are trimmed, so
  // "-O'Brien." gives "O'Brien" with its inner apostrophe.
  while (end > start) {
    const std::size_t previous = static_cast<unsigned char>(text[end - 1]) < 0x80
                                     ? end - 1
                                     : unicode::previous_char_start(text, end);
    if (keep(previous, length)) break;
    end = previous;
  }
  return text.substr(start, end - start);
}

}  // namespace

bool next_word_span(std::string_view text, std::size_t from, WordSpan& run) {
  std::size_t pos = from;
  std::size_t length = 0;
  while (pos < text.size()) {
    // A non-run character is skipped by its own length, so multi-byte separators are stepped over
    // whole.
    if (!run_char_at(text, pos, length)) {
      pos += length;
      continue;
    }
    const std::size_t start = pos;
    while (pos < text.size() && run_char_at(text, pos, length)) pos += length;
    // Edge ampersands are kept here, so "&Co." yields the word "&Co" while start and end still
    // cover the trailing dot.
    const std::string_view word = trim_word(text.substr(start, pos - start), true);
    // A run of punctuation only, such as "--" or "...", trims to nothing, and the scan goes on
    // from its end. Example: in "... Anna" the first run is dropped and the result is start 4, end
    // 8, word "Anna".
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
  // Each search resumes at the previous run's end, which lies past its start, so the loop always
  // advances and stops.
  for (std::size_t from = 0; next_word_span(text, from, run); from = run.end) runs.push_back(run);
  return runs;
}

std::string_view trim_to_alphanumeric(std::string_view text) {
  // Unlike the run trim, this drops "&" at the edges too: "&Co." gives "Co".
  return trim_word(text, false);
}

bool is_capitalized_name_word(std::string_view word) {
  const std::string_view core = trim_to_alphanumeric(word);
  std::size_t characters = 0;
  bool has_lowercase = false;
  // Stops once two characters, one of them lowercase, have been seen, so a long word is not
  // decoded in full.
  for (std::size_t pos = 0; pos < core.size();) {
    const char c = core[pos];
    bool upper = false;
    bool lower = false;
    if (static_cast<unsigned char>(c) < 0x80) {
      upper = c >= 'A' && c <= 'Z';
      lower = c >= 'a' && c <= 'z';
      ++pos;
    } else {
      const auto decoded = unicode::decode_at(core, pos);
      // A non-ASCII character counts as uppercase only in first position; later ones matter only
      // for being lowercase.
      upper = characters == 0 && unicode::is_uppercase(decoded.code_point);
      lower = unicode::is_lowercase(decoded.code_point);
      pos += decoded.length;
    }
    // The first character decides: a digit, symbol or lowercase letter rejects the word at once.
    // Examples: "Anna" passes, "anna" fails here, "USA" fails for lack of a lowercase letter, and
    // "Dr." has the right shape but its core "Dr" is a stop word.
    if (characters == 0 && !upper) return false;
    has_lowercase = has_lowercase || lower;
    ++characters;
    if (characters >= 2 && has_lowercase) break;
  }
  return characters >= 2 && has_lowercase && !is_stop_word(core);
}

}  // namespace quivra_desktop_lib::tiers
