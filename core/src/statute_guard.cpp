#include <array>
#include <optional>
#include <string_view>

#include "byte_search.hpp"
#include "pipeline_stages.hpp"

namespace quivra_core::pipeline {
namespace {

bool is_ascii_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}
bool is_ascii_letter(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_alnum(char c) noexcept {
  return is_ascii_digit(c) || is_ascii_letter(c);
}

// True when position `pos` is the end of the text or holds a byte that is not an ASCII letter or
// digit, so a citation may end just before it.
bool ends_word(std::string_view text, std::size_t pos) noexcept {
  return pos >= text.size() || !is_ascii_alnum(text[pos]);
}

// Length of the run of bytes satisfying `pred` starting at `pos`.
template <typename Pred>
std::size_t run_length(std::string_view text, std::size_t pos, Pred pred) noexcept {
  std::size_t end = pos;
  while (end < text.size() && pred(text[end])) ++end;
  return end - pos;
}

// The Roman volume numbers a court decision citation may carry.
bool is_volume(std::string_view letters) noexcept {
  constexpr std::array<std::string_view, 7> kVolumes = {"I", "V", "II", "IV", "Ia", "Ib", "III"};
  for (const std::string_view volume : kVolumes) {
    if (letters == volume) return true;
  }
  return false;
}

// "BGE 145 III 72": the end of the citation starting at `i`, if there is one.
std::optional<std::size_t> match_court_decision(std::string_view text, std::size_t i) noexcept {
  constexpr std::string_view kPrefix = "BGE ";
  if (text.substr(i, kPrefix.size()) != kPrefix || i + kPrefix.size() >= text.size()) {
    return std::nullopt;
  }
  std::size_t pos = i + kPrefix.size();
  const std::size_t year = run_length(text, pos, is_ascii_digit);
  if (year == 0 || year > 3) return std::nullopt;
  pos += year;
  if (pos >= text.size() || text[pos] != ' ') return std::nullopt;
  ++pos;
  const std::size_t letters = run_length(text, pos, is_ascii_letter);
  if (!is_volume(text.substr(pos, letters))) return std::nullopt;
  pos += letters;
  if (pos >= text.size() || text[pos] != ' ') return std::nullopt;
  ++pos;
  const std::size_t page = run_length(text, pos, is_ascii_digit);
  if (page == 0 || page > 4) return std::nullopt;
  pos += page;
  if (pos < text.size() && is_ascii_letter(text[pos])) return std::nullopt;
  return pos;
}

// "OR Art. 41", "Art. 41 OR", "Art. 5 lit. c DSG": the end of the citation starting at `i`.
std::optional<std::size_t> match_article(std::string_view text, std::size_t i) noexcept {
  constexpr std::string_view kCodeFirst = "OR Art. ";
  constexpr std::string_view kArticle = "Art. ";
  const bool code_first = text.substr(i, kCodeFirst.size()) == kCodeFirst;
  if (!code_first && text.substr(i, kArticle.size()) != kArticle) return std::nullopt;
  std::size_t pos = i + (code_first ? kCodeFirst.size() : kArticle.size());
  const std::size_t number = run_length(text, pos, is_ascii_digit);
  if (number == 0 || number > 4) return std::nullopt;
  pos += number;
  if (code_first) {
    if (!ends_word(text, pos)) return std::nullopt;
    return pos;
  }
  constexpr std::string_view kLetterClause = " lit. ";
  if (text.substr(pos, kLetterClause.size()) == kLetterClause &&
      pos + kLetterClause.size() < text.size() && text[pos + kLetterClause.size()] >= 'a' &&
      text[pos + kLetterClause.size()] <= 'z') {
    pos += kLetterClause.size() + 1;
  }
  constexpr std::array<std::string_view, 5> kCodes = {" BankG", " StGB", " DSG", " ZGB", " OR"};
  for (const std::string_view code : kCodes) {
    if (text.substr(pos, code.size()) == code && ends_word(text, pos + code.size())) {
      return pos + code.size();
    }
  }
  return std::nullopt;
}

// A citation may begin at the start of the text or after a byte that is not an ASCII letter or
// digit; every form begins with "A", "B" or "O".
bool may_begin_citation(std::string_view text, std::size_t i) noexcept {
  const char c = text[i];
  if (c != 'A' && c != 'B' && c != 'O') return false;
  return i == 0 || !is_ascii_alnum(text[i - 1]);
}

}  // namespace

std::vector<ByteRange> find_statute_ranges(std::string_view text) {
  std::vector<ByteRange> ranges;
  std::size_t resume = 0;
  const auto try_at = [&](std::size_t i) {
    if (i < resume || !may_begin_citation(text, i)) return;
    std::optional<std::size_t> end = match_court_decision(text, i);
    if (!end) end = match_article(text, i);
    if (end) {
      ranges.push_back({i, *end});
      resume = *end;
    }
  };
  // Every citation begins with "Ar" ("Art. "), "BG" ("BGE ") or "OR" ("OR Art. "), so only the
  // positions holding one of these pairs are tried, thirty-two positions tested at a time.
  const auto pairs = [](const char* at) {
    const ByteBlock here = load_block(at);
    const ByteBlock next = load_block(at + 1);
    return ((here == 'A') & (next == 'r')) | ((here == 'B') & (next == 'G')) |
           ((here == 'O') & (next == 'R'));
  };
  // A step reads one byte past its last position.
  std::size_t pos = for_each_answered_position(text, 2 * kByteBlockSize + 1, pairs, try_at);
  for (; pos + 1 < text.size(); ++pos) {
    const std::string_view pair = text.substr(pos, 2);
    if (pair == "Ar" || pair == "BG" || pair == "OR") try_at(pos);
  }
  return ranges;
}

}  // namespace quivra_core::pipeline
