#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "byte_search.hpp"
#include "detectors.hpp"
#include "quivra_core/unicode.hpp"
#include "quivra_core/validators.hpp"

namespace quivra_core::detectors {
namespace {

constexpr FindingLabels kDayFirstDate{"GENERAL_DATE", "L5", "VESKA P1 Generaliser (Quarter)"};
constexpr FindingLabels kIsoDate{"GENERAL_DATE", "L5", "VESKA P1 Generaliser (ISO Quarter)"};
constexpr FindingLabels kAmount{"GENERAL_AMOUNT", "L5", "VESKA P1 Generaliser (Amount)"};
constexpr std::uint8_t kDatePriority = 74;
constexpr std::uint8_t kAmountPriority = 75;

constexpr std::size_t kDateLength = 10;

// "SFr." before "Fr.", so the longer marker claims its amount first. "EUR" is searched for by the
// "U" that begins "USD", "SFr." by the "F" that begins "Fr.": three anchor bytes find all five.
constexpr MarkerSet<5, 3, 4> kCurrencyMarkers = {
    {"CHF", "EUR", "USD", "SFr.", "Fr."}, {0, 1, 0, 1, 0}, {'C', 'U', 'F'}, {'H', 'R', 'S', 'r'}};
static_assert(kCurrencyMarkers.consistent());

constexpr std::string_view kEnDash = "\u2013";
constexpr std::string_view kRightSingleQuote = "\u2019";

[[nodiscard]] bool is_digit(std::string_view text, std::size_t pos) noexcept {
  return pos < text.size() && text[pos] >= '0' && text[pos] <= '9';
}

[[nodiscard]] std::uint32_t read_digits(std::string_view text, std::size_t pos,
                                        std::size_t count) noexcept {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    value = value * 10 + static_cast<std::uint32_t>(text[pos + i] - '0');
  }
  return value;
}

[[nodiscard]] bool all_digits(std::string_view window, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < from + count; ++i) {
    if (!is_digit(window, i)) return false;
  }
  return true;
}

struct DateParts {
  std::uint32_t day = 0;
  std::uint32_t month = 0;
  std::uint32_t year = 0;
  const FindingLabels* labels = nullptr;
};

// Reads a 10-byte window as DD.MM.YYYY, DD/MM/YYYY or YYYY-MM-DD (shape only, no calendar).
[[nodiscard]] bool parse_date_window(std::string_view w, DateParts& parts) {
  const char separator = w[2];
  if ((separator == '.' || separator == '/') && w[5] == separator && all_digits(w, 0, 2) &&
      all_digits(w, 3, 2) && all_digits(w, 6, 4)) {
    parts = {read_digits(w, 0, 2), read_digits(w, 3, 2), read_digits(w, 6, 4), &kDayFirstDate};
    return true;
  }
  if (w[4] == '-' && w[7] == '-' && all_digits(w, 0, 4) && all_digits(w, 5, 2) &&
      all_digits(w, 8, 2)) {
    parts = {read_digits(w, 8, 2), read_digits(w, 5, 2), read_digits(w, 0, 4), &kIsoDate};
    return true;
  }
  return false;
}

// True when the 10-byte window at `i` has "." or "/" at 2 and again at 5, or "-" at 4 and 7.
[[nodiscard]] bool has_date_separators(std::string_view text, std::size_t i) noexcept {
  const char separator = text[i + 2];
  return ((separator == '.' || separator == '/') && text[i + 5] == separator) ||
         (text[i + 4] == '-' && text[i + 7] == '-');
}

// Which of the sixteen windows starting at `window` have the separators of a date: the answers
// of has_date_separators.
[[nodiscard]] ByteBlock date_separator_answers(const char* window) noexcept {
  const ByteBlock third = load_block(window + 2);
  const ByteBlock fifth = load_block(window + 4);
  const ByteBlock sixth = load_block(window + 5);
  const ByteBlock eighth = load_block(window + 7);
  const ByteBlock day_first =
      ((third == block_of('.')) | (third == block_of('/'))) & (sixth == third);
  const ByteBlock iso = (fifth == block_of('-')) & (eighth == block_of('-'));
  return day_first | iso;
}

// Calls `visit(i)` for every window start i, left to right, whose window has the separators of a
// date; thirty-two windows are tested at once.
template <class Visit>
void for_each_window_with_date_separators(std::string_view text, Visit&& visit) {
  // The last byte a step reads is the eighth byte of its last window.
  std::size_t i =
      for_each_answered_position(text, 2 * kByteBlockSize + 7, date_separator_answers, visit);
  for (; i + kDateLength <= text.size(); ++i) {
    if (has_date_separators(text, i)) visit(i);
  }
}

// Appends `value` in decimal.
void append_decimal(std::uint32_t value, std::string& out) {
  std::array<char, std::numeric_limits<std::uint32_t>::digits10 + 1> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), result.ptr);
}

[[nodiscard]] std::string quarter_text(std::uint32_t month, std::uint32_t year) {
  constexpr std::string_view kOpening = "[DATUM: Q";
  // Built in one buffer: the text is one byte too long to fit inside the string object.
  std::string text;
  text.reserve(kOpening.size() + 2 * (std::numeric_limits<std::uint32_t>::digits10 + 1) + 2);
  text += kOpening;
  append_decimal((month - 1) / 3 + 1, text);
  text += ' ';
  append_decimal(year, text);
  text += ']';
  return text;
}

// The ASCII letters, and the letters of other scripts from U+00AA on, that may not touch a
// currency marker on its left ("XCHF", the "S" of "SFr.").
[[nodiscard]] bool letter_before(std::string_view text, std::size_t pos) noexcept {
  if (pos == 0) return false;
  const auto before = unicode::decode_at(text, unicode::previous_char_start(text, pos));
  const char32_t c = before.code_point;
  if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) return true;
  return before.valid && c >= 0xAA && unicode::is_alphabetic(c);
}

// Bytes taken by a group separator at `pos` (space, apostrophe or U+2019), 0 for none.
[[nodiscard]] std::size_t separator_length(std::string_view text, std::size_t pos) noexcept {
  if (text[pos] == ' ' || text[pos] == '\'') return 1;
  if (text.substr(pos).starts_with(kRightSingleQuote)) return kRightSingleQuote.size();
  return 0;
}

// Where an amount ends given a "," or "." at `pos`: after ".–", ".-" or two decimal digits,
// otherwise before the mark (three digits are a thousands group, one digit is no price).
[[nodiscard]] std::size_t decimal_end(std::string_view text, std::size_t pos) noexcept {
  const std::size_t after = pos + 1;
  if (text.substr(after).starts_with(kEnDash)) return after + kEnDash.size();
  if (after < text.size() && text[after] == '-') return after + 1;
  if (is_digit(text, after) && is_digit(text, after + 1) && !is_digit(text, after + 2)) {
    return after + 2;
  }
  return pos;
}

struct Amount {
  std::size_t end = 0;
  std::uint64_t value = 0;
  // The integer part does not fit in 64 bits.
  bool overflow = false;
};

// Reads the amount whose first digit is at `pos`; decimals end it and are never counted.
[[nodiscard]] Amount read_amount(std::string_view text, std::size_t pos) noexcept {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  Amount amount;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c >= '0' && c <= '9') {
      const auto digit = static_cast<std::uint64_t>(c - '0');
      if (amount.value > (kMax - digit) / 10) amount.overflow = true;
      if (!amount.overflow) amount.value = amount.value * 10 + digit;
      ++pos;
      continue;
    }
    if (const std::size_t length = separator_length(text, pos); length > 0) {
      if (!all_digits(text, pos + length, 3)) break;
      pos += length;
      continue;
    }
    if (c == ',' || c == '.') pos = decimal_end(text, pos);
    break;
  }
  amount.end = pos;
  return amount;
}

[[nodiscard]] std::string_view band_text(const Amount& amount) noexcept {
  if (amount.overflow || amount.value > 10'000'000) return "[BETRAG: >10 Mio.]";
  if (amount.value >= 1'000'000) return "[BETRAG: 1\u201310 Mio.]";
  if (amount.value >= 500'000) return "[BETRAG: 500k\u20131 Mio.]";
  if (amount.value >= 100'000) return "[BETRAG: 100k\u2013500k]";
  return "[BETRAG: <100k]";
}

}  // namespace

void generalise_dates(std::string_view text, CandidateList& out) {
  if (text.size() < kDateLength) return;
  // Windows are tested left to right; one that lacks the separators of both forms cannot hold a
  // date, so only the others get the full test. A window that starts inside a character fails the
  // digit tests, so no boundary test is needed beyond them.
  std::size_t next = 0;
  for_each_window_with_date_separators(text, [&](std::size_t i) {
    if (i < next) return;
    DateParts parts;
    const bool standalone = (i == 0 || !is_digit(text, i - 1)) && !is_digit(text, i + kDateLength);
    if (standalone && parse_date_window(text.substr(i, kDateLength), parts) &&
        validators::is_valid_calendar_date(parts.day, parts.month, parts.year)) {
      const std::string quarter = quarter_text(parts.month, parts.year);
      out.add(i, i + kDateLength, *parts.labels, kDatePriority, out.store_text(quarter), true);
      next = i + kDateLength;
    }
  });
}

void generalise_amounts(std::string_view text, CandidateList& out) {
  const auto occurrences = find_each_marker(text, kCurrencyMarkers);
  for (std::size_t m = 0; m < kCurrencyMarkers.markers.size(); ++m) {
    // Each marker's search resumes after its previous occurrence or amount.
    std::size_t from = 0;
    for (const std::size_t p : occurrences[m]) {
      if (p < from) continue;
      from = p + kCurrencyMarkers.markers[m].size();
      if (letter_before(text, p)) continue;
      std::size_t digits = from;
      if (digits < text.size() && text[digits] == ' ') ++digits;
      if (!is_digit(text, digits)) continue;
      const Amount amount = read_amount(text, digits);
      from = amount.end;
      if (!amount.overflow && amount.value < 1'000) continue;
      out.add(p, amount.end, kAmount, kAmountPriority, out.store_text(band_text(amount)), true);
    }
  }
}

}  // namespace quivra_core::detectors
