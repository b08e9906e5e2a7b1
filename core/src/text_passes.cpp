#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "byte_search.hpp"
#include "quivra_core/validators.hpp"
#include "structured_tokens.hpp"

// Passes that look across token separators. Each walks the start positions left to right and
// resumes after a finding's end. Every walk either has a fixed bound (IBAN region, card digits) or
// stops at a digit count, and every start position is a digit or a byte that no other walk steps
// over, so no byte is walked more than a small constant number of times.
namespace quivra_core::detectors::structured {
namespace {

bool at_word_start(std::string_view text, std::size_t p) noexcept {
  return p == 0 || !is_ascii_alnum(text[p - 1]);
}

constexpr bool is_id_separator(char c) noexcept {
  return c == ' ' || c == '-' || c == '.';
}

// Counts exactly `wanted` digits from `from`, allowing runs of spaces, hyphens and dots once a
// digit was seen. Returns the position after the last digit unless another digit follows it.
std::optional<std::size_t> separated_digits_end(std::string_view text, std::size_t from,
                                                int wanted) noexcept {
  int digits = 0;
  std::size_t pos = from;
  while (pos < text.size() && digits < wanted) {
    const char c = text[pos];
    if (is_ascii_digit(c)) {
      ++digits;
    } else if (digits == 0 || !is_id_separator(c)) {
      return std::nullopt;
    }
    ++pos;
  }
  if (digits != wanted || (pos < text.size() && is_ascii_digit(text[pos]))) return std::nullopt;
  return pos;
}

std::optional<std::size_t> separated_ahv_end(std::string_view text, std::size_t p) {
  if (text.substr(p, 3) != "756") return std::nullopt;
  const auto end = separated_digits_end(text, p, 13);
  if (!end || !validators::is_valid_ahv13(text.substr(p, *end - p))) return std::nullopt;
  return end;
}

std::optional<std::size_t> separated_uid_end(std::string_view text, std::size_t p) {
  if (!starts_with_ascii_ci(text.substr(p), "che") || p + 4 >= text.size()) return std::nullopt;
  if (text[p + 3] != '-' && text[p + 3] != ' ') return std::nullopt;
  const auto end = separated_digits_end(text, p + 4, 9);
  if (!end || !validators::is_valid_uid_mod11(text.substr(p, *end - p))) return std::nullopt;
  return end;
}

constexpr bool is_iban_gap(char c) noexcept {
  return c == ' ' || c == '-';
}

// The longest prefix of text[p, end) that ends before a space or hyphen (or at `end`) and is a
// valid IBAN; at most one validation per gap in a region of at most 42 bytes. The region holds
// only letters, digits, spaces and hyphens, so its compact length is its count of letters and
// digits, kept up to date as groups are cut off, and only a prefix of the country's length is
// worth validating.
std::optional<std::size_t> longest_iban_end(std::string_view text, std::size_t p, std::size_t end,
                                            std::size_t country_length) {
  constexpr std::size_t kMinLength = 15;
  const std::string_view region = text.substr(p, end - p);
  auto compact_length =
      static_cast<std::size_t>(std::count_if(region.begin(), region.end(), is_ascii_alnum));
  while (true) {
    while (end > p && is_iban_gap(text[end - 1])) --end;
    if (end - p < kMinLength) return std::nullopt;
    if (compact_length == country_length && validators::is_valid_iban(text.substr(p, end - p))) {
      return end;
    }
    std::size_t after_gap = end;
    while (after_gap > p && !is_iban_gap(text[after_gap - 1])) --after_gap;
    if (after_gap == p) return std::nullopt;
    compact_length -= end - after_gap;
    end = after_gap - 1;
  }
}

std::optional<std::size_t> iban_end(std::string_view text, std::size_t p) {
  constexpr std::size_t kMaxRegion = 42;
  if (!is_ascii_letter(text[p]) || !is_ascii_letter(text[p + 1]) || !is_ascii_digit(text[p + 2]) ||
      !is_ascii_digit(text[p + 3]) || !at_word_start(text, p)) {
    return std::nullopt;
  }
  const char code[2] = {ascii_upper(text[p]), ascii_upper(text[p + 1])};
  const auto country_length = validators::iban_country_length(std::string_view(code, 2));
  if (!country_length) return std::nullopt;
  const std::size_t limit = std::min(text.size(), p + kMaxRegion);
  std::size_t end = p + 4;
  while (end < limit && (is_ascii_alnum(text[end]) || is_iban_gap(text[end]))) ++end;
  return longest_iban_end(text, p, end, *country_length);
}

// Luhn sums of a growing digit run, so the check of every prefix is O(1): the sum as if the last
// digit read were the number's last (not doubled) and as if one more digit followed (doubled). A
// new digit swaps the roles.
struct LuhnRun {
  unsigned ending_here = 0;
  unsigned continued = 0;
  int digits = 0;

  void add(char c) noexcept {
    static constexpr unsigned kDoubled[10] = {0, 2, 4, 6, 8, 1, 3, 5, 7, 9};
    const auto d = static_cast<unsigned>(c - '0');
    const unsigned before_ending_here = ending_here;
    ending_here = continued + d;
    continued = before_ending_here + kDoubled[d];
    ++digits;
  }
  [[nodiscard]] bool passes() const noexcept { return ending_here % 10 == 0; }
};

std::optional<std::size_t> card_end(std::string_view text, std::size_t p) {
  // An end after more than 19 digits never qualifies, so the walk stops after the 19th digit (the
  // 20th to 22nd could only add ends that do not qualify).
  constexpr int kMaxWalkDigits = 19;
  LuhnRun luhn;
  bool all_same = true;
  std::optional<std::size_t> best;
  // Ends are tried from the longest back, so the last qualifying one noted wins.
  const auto note = [&](std::size_t pos) {
    if (luhn.digits >= 13 && luhn.digits <= 19 && !all_same && luhn.passes()) best = pos;
  };
  std::size_t pos = p;
  while (true) {
    if (pos == text.size()) {
      note(pos);
      break;
    }
    const char c = text[pos];
    if (is_ascii_digit(c)) {
      luhn.add(c);
      all_same = all_same && c == text[p];
      ++pos;
      if (luhn.digits == kMaxWalkDigits) {
        if (pos == text.size() || !is_ascii_digit(text[pos])) note(pos);
        break;
      }
    } else if ((c == ' ' || c == '-') && pos + 1 < text.size() && is_ascii_digit(text[pos + 1])) {
      note(pos);
      ++pos;
    } else {
      note(pos);
      break;
    }
  }
  return best;
}

std::optional<std::size_t> phone_end(std::string_view text, std::size_t p) {
  constexpr int kMinDigits = 10;
  constexpr int kMaxDigits = 15;
  constexpr int kStopDigits = 17;
  int digits = 0;
  if (text[p] == '+' && is_ascii_digit(text[p + 1])) {
    digits = 0;
  } else if (text[p] == '0' && text[p + 1] == '0' && text[p + 2] >= '1' && text[p + 2] <= '9' &&
             (p == 0 || !is_ascii_digit(text[p - 1]))) {
    digits = 1;
  } else {
    return std::nullopt;
  }
  std::optional<std::size_t> last;
  std::size_t pos = p + 1;
  while (pos < text.size() && digits < kStopDigits) {
    const char c = text[pos];
    if (is_ascii_digit(c)) {
      ++digits;
      ++pos;
      const bool run_ends = pos == text.size() || !is_ascii_digit(text[pos]);
      if (digits >= kMinDigits && digits <= kMaxDigits && run_ends) last = pos;
    } else if (c == ' ' || c == '-' || c == '.') {
      ++pos;
    } else if (text.substr(pos, 3) == "(0)") {
      pos += 3;
    } else {
      break;
    }
  }
  return last;
}

using Found = std::optional<std::pair<const Finding*, std::size_t>>;

Found with_labels(const Finding& finding, std::optional<std::size_t> end) {
  if (!end) return std::nullopt;
  return std::pair{&finding, *end};
}

// The passes. Each says where its findings can begin, relative to the start of a run of digits,
// next to how it reads a finding there, so that a start rule and its offset change together. A
// position offered where nothing can begin is tried and fails.

// AHV numbers at their "756", UID numbers four bytes before their digits ("che" and a hyphen or
// space), with their digit groups separated.
struct SeparatedIdPass {
  static constexpr std::size_t kMinLength = 13;

  template <class Try>
  static void starts(std::string_view text, std::size_t run, Try&& try_at) {
    if (run >= 4 && (text[run - 1] == '-' || text[run - 1] == ' ')) try_at(run - 4);
    if (text[run] == '7') try_at(run);
  }
  static Found find_at(std::string_view text, std::size_t p) {
    if (!at_word_start(text, p)) return std::nullopt;
    if (auto end = separated_ahv_end(text, p)) return with_labels(kAhv, end);
    return with_labels(kUid, separated_uid_end(text, p));
  }
};

// IBANs at their country code, two letters before the check digits.
struct IbanPass {
  static constexpr std::size_t kMinLength = 15;

  template <class Try>
  static void starts(std::string_view text, std::size_t run, Try&& try_at) {
    if (run >= 2 && is_ascii_letter(text[run - 1]) && is_ascii_letter(text[run - 2])) {
      try_at(run - 2);
    }
  }
  static Found find_at(std::string_view text, std::size_t p) {
    return with_labels(kIban, iban_end(text, p));
  }
};

// Card numbers at their first digit.
struct CardPass {
  static constexpr std::size_t kMinLength = 13;

  template <class Try>
  static void starts(std::string_view, std::size_t run, Try&& try_at) {
    try_at(run);
  }
  static Found find_at(std::string_view text, std::size_t p) {
    if (!is_ascii_digit(text[p]) || (p > 0 && is_ascii_digit(text[p - 1]))) return std::nullopt;
    return with_labels(kCard, card_end(text, p));
  }
};

// Phone numbers at their "+", one byte before the digits, or at their "00".
struct PhonePass {
  static constexpr std::size_t kMinLength = 10;

  template <class Try>
  static void starts(std::string_view text, std::size_t run, Try&& try_at) {
    if (run >= 1 && text[run - 1] == '+') try_at(run - 1);
    if (text[run] == '0') try_at(run);
  }
  static Found find_at(std::string_view text, std::size_t p) {
    return with_labels(kPhone, phone_end(text, p));
  }
};

// One pass over its start positions p with p + kMinLength <= text length, in increasing order: a
// finding is appended to `out` and the pass resumes at its end, so positions before that are no
// longer tried.
template <class Pass>
class PassWalk {
 public:
  PassWalk(std::string_view text, CandidateList& out) : text_(text), out_(out) {}

  // Offers the positions the pass's rule gives for the run of digits at `run`.
  void offer(std::size_t run) {
    Pass::starts(text_, run, [this](std::size_t p) {
      if (p < resume_ || p + Pass::kMinLength > text_.size()) return;
      if (const Found found = Pass::find_at(text_, p)) {
        append_finding(p, found->second, *found->first, out_);
        resume_ = found->second;
      }
    });
  }

 private:
  std::string_view text_;
  CandidateList& out_;
  std::size_t resume_ = 0;
};

}  // namespace

// Every finding of the four passes begins at a run of digits or a few bytes before one, so the
// passes go from run to run together, each trying its positions in increasing order, which is the
// order in which each would walk the text alone. The first pass appends to the list at once; the
// others keep their findings apart until then.
void scan_separated_passes(std::string_view text, CandidateList& out) {
  // A pass resumes after each finding, and no finding is shorter than its pass's minimum, so
  // this much room is never outgrown.
  const auto room_for = [&](std::size_t min_length) {
    CandidateList list;
    list.reserve(text.size() / min_length + 1);
    return list;
  };
  CandidateList ibans = room_for(IbanPass::kMinLength);
  CandidateList cards = room_for(CardPass::kMinLength);
  CandidateList phones = room_for(PhonePass::kMinLength);
  PassWalk<SeparatedIdPass> id_walk(text, out);
  PassWalk<IbanPass> iban_walk(text, ibans);
  PassWalk<CardPass> card_walk(text, cards);
  PassWalk<PhonePass> phone_walk(text, phones);
  DigitRunStarts runs(text);
  for (std::size_t run = runs.next(); run != std::string_view::npos; run = runs.next()) {
    id_walk.offer(run);
    iban_walk.offer(run);
    card_walk.offer(run);
    phone_walk.offer(run);
  }
  out.append_all(std::move(ibans));
  out.append_all(std::move(cards));
  out.append_all(std::move(phones));
}

}  // namespace quivra_core::detectors::structured
