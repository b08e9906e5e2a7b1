#include "link_contexts.hpp"

#include <algorithm>
#include <array>

namespace quivra_core::vault {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Schemes a browser or chat client follows, lower case; matched ignoring ASCII case.
constexpr std::array<std::string_view, 10> kSchemes = {
    "https://", "http://", "mailto:", "ftp://", "javascript:",
    "data:",    "blob:",   "file://", "ws://",  "wss://"};

// Where each scheme has its ":".
constexpr std::array<std::size_t, kSchemes.size()> kColonReach = [] {
  std::array<std::size_t, kSchemes.size()> reach{};
  for (std::size_t i = 0; i < kSchemes.size(); ++i) reach[i] = kSchemes[i].find(':');
  return reach;
}();

// Bytes that end a bare URL.
constexpr std::string_view kUrlTerminators = "\t\n\f\r \"<>";

// Bytes at which some link context can start.
constexpr std::array<bool, 256> kTriggers = [] {
  std::array<bool, 256> table{};
  for (const char c : std::string_view("<[]/uUhHmMfFjJdDbBwW")) {
    table[static_cast<unsigned char>(c)] = true;
  }
  return table;
}();

bool is_ascii_letter(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_alnum(char c) noexcept {
  return is_ascii_letter(c) || (c >= '0' && c <= '9');
}
char ascii_lower(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Compares in place instead of on a lower-cased copy, so no second copy of the reply exists.
bool starts_with_ignoring_case(std::string_view text, std::size_t pos,
                               std::string_view lower_prefix) noexcept {
  if (text.size() - pos < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    if (ascii_lower(text[pos + i]) != lower_prefix[i]) return false;
  }
  return true;
}

// Just past the first ">" outside quotes; quotes of either kind hide a ">".
std::size_t html_tag_end(std::string_view text, std::size_t p) noexcept {
  std::size_t i = p + 1;
  while (true) {
    i = text.find_first_of("\"'>", i);
    if (i == kNone) return text.size();
    if (text[i] == '>') return i + 1;
    const std::size_t close = text.find(text[i], i + 1);
    if (close == kNone) return text.size();
    i = close + 1;
  }
}

// Balances parentheses from `i` at depth 1; just past the closing one, else the end. With
// `blank_line_ends`, a blank line ("\n\n" or "\n\r\n") ends the range at its first line feed.
std::size_t balanced_end(std::string_view text, std::size_t i, bool blank_line_ends) noexcept {
  const std::string_view stops = blank_line_ends ? std::string_view("()\n") : "()";
  std::size_t depth = 1;
  while (true) {
    i = text.find_first_of(stops, i);
    if (i == kNone) return text.size();
    const char c = text[i];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) return i + 1;
    } else {
      const std::string_view rest = text.substr(i + 1);
      if (rest.starts_with('\n') || rest.starts_with("\r\n")) return i;
    }
    ++i;
  }
}

std::size_t url_end(std::string_view text, std::size_t p) noexcept {
  const std::size_t end = text.find_first_of(kUrlTerminators, p);
  return end == kNone ? text.size() : end;
}

// A "[" that opens a reference definition: at most three spaces or tabs before it on its line
// and a "]:" before the line ends. Returns the line's end, or kNone.
std::size_t reference_definition_end(std::string_view text, std::size_t p,
                                     ForwardFinder& line_feed) {
  std::size_t line_start = p;
  while (line_start > 0 && p - line_start < 4 &&
         (text[line_start - 1] == ' ' || text[line_start - 1] == '\t')) {
    --line_start;
  }
  if (p - line_start > 3 || (line_start > 0 && text[line_start - 1] != '\n')) return kNone;
  // The line feed is remembered, so long runs of "[" stay linear; only the line's first byte
  // other than a space or tab gets here, so searching the rest of the line is linear too.
  const std::size_t lf = line_feed.at_or_after(p + 1);
  const std::size_t line_end = lf == kNone ? text.size() : lf;
  if (text.substr(p + 1, line_end - (p + 1)).find("]:") == kNone) return kNone;
  return line_end;
}

bool starts_scheme(std::string_view text, std::size_t p) noexcept {
  const char first = ascii_lower(text[p]);
  for (const std::string_view scheme : kSchemes) {
    if (scheme.front() == first && starts_with_ignoring_case(text, p, scheme)) return true;
  }
  return false;
}

// The earliest position >= `from` at which a scheme starts that has its ":" at `colon`, or kNone.
std::size_t scheme_start_with_colon_at(std::string_view text, std::size_t from,
                                       std::size_t colon) noexcept {
  std::size_t earliest = kNone;
  for (std::size_t i = 0; i < kSchemes.size(); ++i) {
    const std::string_view scheme = kSchemes[i];
    const std::size_t reach = kColonReach[i];
    if (colon - from < reach) continue;
    const std::size_t start = colon - reach;
    if (start < earliest && starts_with_ignoring_case(text, start, scheme)) earliest = start;
  }
  return earliest;
}

bool starts_protocol_relative(std::string_view text, std::size_t p) noexcept {
  return text.size() - p > 2 && text[p] == '/' && text[p + 1] == '/' &&
         (p == 0 || !is_ascii_alnum(text[p - 1])) && is_ascii_alnum(text[p + 2]);
}

// The end of the link context starting at p, or kNone. The tests run in a fixed order; the
// first that applies wins.
std::size_t context_end_at(std::string_view text, std::size_t p, ForwardFinder& line_feed) {
  const char c = text[p];
  const char next = p + 1 < text.size() ? text[p + 1] : '\0';
  if (c == '<' && (is_ascii_letter(next) || next == '!' || next == '/')) {
    return html_tag_end(text, p);
  }
  if (c == ']' && next == '(') return balanced_end(text, p + 2, true);
  if (c == '[') return reference_definition_end(text, p, line_feed);
  if (starts_with_ignoring_case(text, p, "url(")) return balanced_end(text, p + 4, false);
  if (starts_scheme(text, p) || starts_protocol_relative(text, p)) return url_end(text, p);
  return kNone;
}

}  // namespace

std::size_t LinkContextScanner::next_open_bracket(std::size_t from) {
  // Every "[" is walked, also those a caller skips, since any of them may open a context.
  while (true) {
    const std::size_t open = open_brackets_.at_or_after(walked_);
    if (open == kNone) return kNone;
    walked_ = open + 1;
    if (finding_contexts_) find_contexts_through(open);
    if (open >= from) return open;
  }
}

bool LinkContextScanner::in_link_context(std::size_t open) {
  if (!finding_contexts_) start_finding_contexts();
  // Contexts do not overlap, so only the last one found can hold the "[".
  return has_current_ && current_.start <= open && open < current_.end;
}

void LinkContextScanner::find_remaining_contexts() {
  if (!finding_contexts_) start_finding_contexts();
  while (next_open_bracket(walked_) != kNone) {
    // Each "[" walked finds the contexts up to it.
  }
  find_contexts_before(text_.size());
}

void LinkContextScanner::start_finding_contexts() {
  for (std::size_t open = text_.find('['); open < walked_; open = text_.find('[', open + 1)) {
    find_contexts_through(open);
  }
  finding_contexts_ = true;
}

void LinkContextScanner::find_contexts_through(std::size_t open) {
  find_contexts_before(open);
  if (next_ <= open && !try_start(open)) next_ = open + 1;
}

void LinkContextScanner::find_contexts_before(std::size_t limit) {
  // Every trigger is ASCII, so no position tried lies inside a multi-byte character.
  while (next_ < limit) {
    const std::size_t hit = other_triggers_.at_or_after(next_);
    if (hit >= limit) return;
    if (!try_starts_up_to(hit)) next_ = hit + 1;
  }
}

bool LinkContextScanner::try_starts_up_to(std::size_t hit) {
  // Between `next_` and `hit` no byte is a trigger, so a scheme or "url(" that starts there has
  // its ":" or "(" right at `hit`, and a "](" its "(".
  switch (text_[hit]) {
    case ':':
      return try_start(scheme_start_with_colon_at(text_, next_, hit));
    case '(':
      return (hit - next_ >= 3 && try_start(hit - 3)) || (hit - next_ >= 1 && try_start(hit - 1));
    default:
      return try_start(hit);
  }
}

bool LinkContextScanner::try_start(std::size_t p) {
  if (p == kNone) return false;
  const std::size_t end = context_end_at(text_, p, line_feed_);
  if (end == kNone) return false;
  current_ = {p, end};
  has_current_ = true;
  next_ = end;
  if (found_ != nullptr) found_->push_back(current_);
  return true;
}

std::vector<LinkContext> find_link_contexts(std::string_view text) {
  std::vector<LinkContext> contexts;
  LinkContextScanner scanner(text, &contexts);
  scanner.find_remaining_contexts();
  return contexts;
}

std::vector<LinkContext> find_link_contexts_byte_by_byte(std::string_view text) {
  std::vector<LinkContext> contexts;
  ForwardFinder line_feed(text, "\n");
  std::size_t p = 0;
  while (p < text.size()) {
    const std::size_t end =
        kTriggers[static_cast<unsigned char>(text[p])] ? context_end_at(text, p, line_feed) : kNone;
    if (end == kNone) {
      ++p;
      continue;
    }
    contexts.push_back({p, end});
    p = end;
  }
  return contexts;
}

}  // namespace quivra_core::vault
