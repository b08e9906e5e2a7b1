#include "tiers/builtin_ner.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "quivra_core/secret_string.hpp"
#include "quivra_core/unicode.hpp"
#include "tiers/ner_cues.hpp"
#include "tiers/word_runs.hpp"

namespace quivra_desktop_lib::tiers {
namespace {

namespace unicode = quivra_core::unicode;
using quivra_core::ExternalSpan;

constexpr std::string_view kSource = "T2 \u00B7 NER";

struct PassLabel {
  std::string_view kind;
  std::string_view detector;
  std::uint8_t priority;
};
enum Pass : std::uint8_t { kAddress, kOrg, kPerson, kCaseId };
constexpr std::array<PassLabel, 4> kLabels = {{
    {"ADDRESS", "Tier-2 Multilingual Address NER", 76},
    {"ORG", "Tier-2 Legal-Entity Org NER", 75},
    {"PERSON", "Tier-2 Contextual Person NER", 74},
    {"CASE_ID", "Tier-2 Dossier/Account ID NER", 77},
}};

// The labels of each pass's findings, made once. A text can give tens of thousands of findings:
// they all point at these records, and the pointers own nothing (the records live as long as the
// program), so handing one to every finding costs no reference counting.
const std::shared_ptr<const quivra_core::ExternalLabels>& labels_of(Pass pass) {
  using quivra_core::ExternalLabels;
  static const std::array<ExternalLabels, kLabels.size()> kRecords = [] {
    std::array<ExternalLabels, kLabels.size()> records;
    for (std::size_t i = 0; i < kLabels.size(); ++i) {
      records[i] = {std::string(kLabels[i].kind), std::string(kSource),
                    std::string(kLabels[i].detector)};
    }
    return records;
  }();
  static const std::array<std::shared_ptr<const ExternalLabels>, kLabels.size()> kShared = [] {
    std::array<std::shared_ptr<const ExternalLabels>, kLabels.size()> shared;
    for (std::size_t i = 0; i < kLabels.size(); ++i) {
      shared[i] = std::shared_ptr<const ExternalLabels>(std::shared_ptr<const ExternalLabels>(),
                                                        &kRecords[i]);
    }
    return shared;
  }();
  return kShared[pass];
}

// A finding before it becomes an `ExternalSpan`.
struct Found {
  std::size_t start;
  std::size_t end;
  Pass pass;
};

// The findings in blocks that never move, so that the list of `ExternalSpan` is built once at its
// final size: a single array whose final size is unknown would be copied into fresh memory each
// time it grew, and a hostile text gives tens of thousands of findings.
class FoundList {
 public:
  void emit(Pass pass, std::size_t start, std::size_t end) {
    if (blocks_.empty() || blocks_.back().size() == kBlock) blocks_.emplace_back().reserve(kBlock);
    blocks_.back().push_back({start, end, pass});
    ++size_;
  }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  template <typename Visit>
  void for_each(Visit visit) const {
    for (const auto& block : blocks_) {
      for (const Found& found : block) visit(found);
    }
  }

 private:
  static constexpr std::size_t kBlock = 4096;
  std::vector<std::vector<Found>> blocks_;
  std::size_t size_ = 0;
};

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Every non-overlapping occurrence of `cue`, left to right; `visit(m)` returns where the search
// goes on. The byte search anchors on the first byte that is not a space: the suffixes begin with
// one, and text is full of spaces.
template <typename Visit>
void for_each_occurrence(std::string_view text, std::string_view cue, Visit visit) {
  const std::size_t anchor = cue.front() == ' ' ? 1 : 0;
  std::size_t from = 0;
  while (from + cue.size() <= text.size()) {
    const void* hit =
        std::memchr(text.data() + from + anchor, cue[anchor], text.size() - cue.size() + 1 - from);
    if (hit == nullptr) return;
    const auto m = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) - anchor;
    from = std::memcmp(text.data() + m, cue.data(), cue.size()) == 0 ? visit(m) : m + 1;
  }
}

// Most text is ASCII, whose character properties need no lookup: the tests below answer ASCII
// in line and decode only the other characters.
unicode::DecodedChar char_at(std::string_view text, std::size_t pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) return {byte, 1, true};
  return unicode::decode_at(text, pos);
}
bool is_uppercase(char32_t c) {
  return c < 0x80 ? c >= 'A' && c <= 'Z' : unicode::is_uppercase(c);
}
bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return unicode::is_alphanumeric(c);
}

// --- Street words: "Bahnhofstrasse 12, 8001 Zürich" ---

constexpr std::array<std::string_view, 14> kStreetSuffixes = {
    "strasse", "str.", "gasse", "platz", "weg",  "allee",  "quai",
    "ring",    "rain", "matt",  "halde", "ufer", "graben", "damm"};

// `lowered` is scratch space reused across words; it holds user text, so it is a wiping owner.
bool has_street_suffix(std::string_view word, quivra_core::SecretString& lowered) {
  lowered.truncate(0);
  unicode::append_to_lower(word, lowered);
  return std::any_of(kStreetSuffixes.begin(), kStreetSuffixes.end(),
                     [&](std::string_view suffix) { return lowered.view().ends_with(suffix); });
}

// End of the optional ", 8001 Zürich" after a house number ending at `from`, or `from`.
std::size_t postcode_and_town_end(std::string_view text, std::size_t from) {
  std::size_t at = from;
  while (at < text.size() && (text[at] == ',' || text[at] == ' ')) ++at;
  if (text.size() - at <= 5) return from;
  for (std::size_t i = at; i < at + 4; ++i) {
    if (!is_ascii_digit(text[i])) return from;
  }
  if (text[at + 4] != ' ') return from;
  const std::size_t town = at + 5;
  if (!unicode::is_uppercase(unicode::decode_at(text, town).code_point)) return from;
  std::size_t town_end = town;
  while (town_end < text.size()) {
    const auto decoded = unicode::decode_at(text, town_end);
    if (decoded.code_point != '-' && !unicode::is_alphabetic(decoded.code_point)) break;
    town_end += decoded.length;
  }
  return town_end - town >= 3 ? town_end : from;
}

void find_german_streets(std::string_view text, FoundList& out) {
  quivra_core::SecretString lowered;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const auto first = char_at(text, i);
    if (!is_uppercase(first.code_point)) {
      i += first.length;
      continue;
    }
    std::size_t word_end = i;
    std::size_t characters = 0;
    while (word_end < n) {
      const auto decoded = char_at(text, word_end);
      if (decoded.code_point != '-' && decoded.code_point != '.' &&
          !is_alphanumeric(decoded.code_point)) {
        break;
      }
      word_end += decoded.length;
      ++characters;
    }
    const std::size_t next = std::max(word_end, i + first.length);
    if (characters < 5 || !has_street_suffix(text.substr(i, word_end - i), lowered)) {
      i = next;
      continue;
    }
    std::size_t number = word_end;
    while (number < n && (text[number] == ' ' || text[number] == '\t')) ++number;
    if (number >= n || !is_ascii_digit(text[number])) {
      i = next;
      continue;
    }
    std::size_t number_end = number;
    while (number_end < n && is_ascii_digit(text[number_end])) ++number_end;
    if (number_end - number <= 4 && number_end < n && is_ascii_letter(text[number_end])) {
      ++number_end;
    }
    const std::size_t end = postcode_and_town_end(text, number_end);
    out.emit(Pass::kAddress, i, end);
    i = end;
  }
}

// --- Street cues: "Rue du Lac 12" ---

constexpr std::array<std::string_view, 7> kStreetCues = {"Rue ", "Avenue ", "Boulevard ", "Chemin ",
                                                         "Via ", "Corso ",  "Piazza "};

void find_street_cues(std::string_view text, FoundList& out) {
  const std::size_t n = text.size();
  for (const std::string_view cue : kStreetCues) {
    for_each_occurrence(text, cue, [&](std::size_t m) {
      const std::size_t p = m + cue.size();
      // Every stop is at an ASCII byte, so stepping by bytes keeps the end on a character start.
      std::size_t pos = p;
      int spaces = 0;
      bool stretch_has_digit = false;
      for (; pos < n; ++pos) {
        const char c = text[pos];
        if (c == ']' || c == '\n' || c == '\r' || c == ')' || c == ';') break;
        if (c == ' ') {
          if (stretch_has_digit || spaces == 5) break;
          ++spaces;
          continue;
        }
        if (is_ascii_digit(c)) stretch_has_digit = true;
      }
      std::size_t end = pos;
      while (end > p && (text[end - 1] == ',' || text[end - 1] == '.' || text[end - 1] == ' ')) {
        --end;
      }
      if (stretch_has_digit && end > p + 2) out.emit(Pass::kAddress, m, end);
      return std::max(p, end);
    });
  }
}

// --- Legal entities: "Muster & Partner AG" ---

// The word runs of the whole text, built once: every suffix starts with a space and every person
// cue ends with one, so the runs of the text before a suffix are the runs ending at or before it,
// and the runs after a cue those starting at or after it. Each run keeps its bounds and what the
// rules ask of its word, not the word itself, so a text of short words stays small.
class Runs {
 public:
  enum Flag : std::uint8_t { kName = 1, kAmpersand = 2, kTitle = 4 };
  struct Bounds {
    std::size_t start;
    std::size_t end;
  };

  explicit Runs(std::string_view text);

  [[nodiscard]] std::size_t size() const { return bounds_.size(); }
  [[nodiscard]] const Bounds& operator[](std::size_t i) const { return bounds_[i]; }
  [[nodiscard]] bool has(std::size_t i, Flag flag) const { return (flags_[i] & flag) != 0; }
  // Index of the first run ending after `pos`. Every run before `from` must end at or before
  // `pos`: a search for rising positions passes the answer before as `from`.
  [[nodiscard]] std::size_t first_ending_after(std::size_t pos, std::size_t from) const {
    return first_from(from, [pos](const Bounds& run) { return run.end <= pos; });
  }
  // Index of the first run starting at or after `pos`; `from` as above, for run starts.
  [[nodiscard]] std::size_t first_starting_from(std::size_t pos, std::size_t from) const {
    return first_from(from, [pos](const Bounds& run) { return run.start < pos; });
  }

 private:
  // The first index from `from` on whose run is not `before`, found by galloping: a search costs
  // the logarithm of how far it moves, so the searches of one cue, at rising positions, together
  // stay linear in the runs however many occurrences the cue has.
  template <typename Before>
  [[nodiscard]] std::size_t first_from(std::size_t from, Before before) const {
    std::size_t step = 1;
    while (from + step <= bounds_.size() && before(bounds_[from + step - 1])) {
      from += step;
      step *= 2;
    }
    const auto first = bounds_.begin() + static_cast<std::ptrdiff_t>(from);
    const auto last =
        bounds_.begin() + static_cast<std::ptrdiff_t>(std::min(from + step - 1, bounds_.size()));
    return static_cast<std::size_t>(std::partition_point(first, last, before) - bounds_.begin());
  }

  std::vector<Bounds> bounds_;
  std::vector<std::uint8_t> flags_;
};

void find_legal_entities(std::string_view text, const Runs& runs, FoundList& out) {
  for (const std::string_view suffix : kOrgSuffixes) {
    // Where the search for the runs before the last occurrence ended.
    std::size_t searched = 0;
    for_each_occurrence(text, suffix, [&](std::size_t m) {
      const std::size_t p = m + suffix.size();
      if (p < text.size() && is_alphanumeric(char_at(text, p).code_point)) {
        return p;
      }
      const std::size_t last_plus_one = runs.first_ending_after(m, searched);
      searched = last_plus_one;
      if (last_plus_one == 0 || !runs.has(last_plus_one - 1, Runs::kName)) return p;
      std::size_t start = runs[last_plus_one - 1].start;
      int names = 1;
      // Walks back over "&" runs and at most three more name words. An "&" run is free, but
      // every walk that reaches back past an earlier organisation counts that one's name, so
      // the walks stay linear in total.
      for (std::size_t j = last_plus_one - 1; j-- > 0 && names < 4;) {
        if (runs.has(j, Runs::kAmpersand)) {
          start = runs[j].start;
        } else if (runs.has(j, Runs::kName)) {
          start = runs[j].start;
          ++names;
        } else {
          break;
        }
      }
      out.emit(Pass::kOrg, start, p);
      return p;
    });
  }
}

// --- Persons after a context word: "Herr Dr. Hans Muster", "Klient Hans Muster" ---

constexpr std::array<std::string_view, 16> kTitleTokens = {
    "dr",  "mr",  "ms",  "med",  "iur",  "jur",  "rer",  "oec",
    "ing", "lic", "mrs", "prof", "phil", "mlaw", "herr", "frau"};

bool is_title_token(std::string_view word) {
  const std::string_view core = trim_to_alphanumeric(word);
  if (core.empty() || core.size() > 4) return false;
  char lowered[4];
  for (std::size_t i = 0; i < core.size(); ++i) {
    const char c = core[i];
    lowered[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  const std::string_view candidate(lowered, core.size());
  return std::find(kTitleTokens.begin(), kTitleTokens.end(), candidate) != kTitleTokens.end();
}

Runs::Runs(std::string_view text) {
  // A run takes at least one character and a separator, so this never grows.
  bounds_.reserve(text.size() / 2 + 1);
  flags_.reserve(text.size() / 2 + 1);
  WordSpan run;
  for (std::size_t from = 0; next_word_span(text, from, run); from = run.end) {
    std::uint8_t flags = 0;
    if (is_capitalized_name_word(run.word)) flags |= kName;
    if (run.word == "&") flags |= kAmpersand;
    if (is_title_token(run.word)) flags |= kTitle;
    bounds_.push_back({run.start, run.end});
    flags_.push_back(flags);
  }
}

bool one_space_between(std::string_view text, const Runs::Bounds& before,
                       const Runs::Bounds& after) {
  return after.start - before.end == 1 && text[before.end] == ' ';
}

void find_contextual_persons(std::string_view text, const Runs& runs, FoundList& out) {
  for (const PersonCue& cue : kPersonCues) {
    // Where the search for the runs after the last occurrence ended.
    std::size_t searched = 0;
    for_each_occurrence(text, cue.cue, [&](std::size_t m) {
      const std::size_t p = m + cue.cue.size();
      const std::size_t first = runs.first_starting_from(p, searched);
      searched = first;
      if (first == runs.size() || runs[first].start != p) return p;
      const std::size_t last_title = std::min<std::size_t>(runs.size() - first - 1, 2);
      std::size_t idx = 0;
      while (idx <= last_title && runs.has(first + idx, Runs::kTitle)) {
        ++idx;
        if (idx > last_title) break;
        if (!one_space_between(text, runs[first + idx - 1], runs[first + idx])) break;
      }
      const std::size_t name = first + idx;
      if (name >= runs.size()) return p;
      if (idx > 0 && !one_space_between(text, runs[name - 1], runs[name])) return p;
      if (!runs.has(name, Runs::kName)) return p;
      std::size_t name_end = runs[name].end;
      int words = 1;
      if (name + 1 < runs.size() && one_space_between(text, runs[name], runs[name + 1]) &&
          runs.has(name + 1, Runs::kName)) {
        name_end = runs[name + 1].end;
        words = 2;
      }
      if (words == 1 && !cue.one_name_word_enough) return p;
      out.emit(Pass::kPerson, cue.span_starts_at_cue ? m : p, name_end);
      return p;
    });
  }
}

// --- File and account numbers: "Dossier-Nr.: 2024-117" ---

constexpr std::array<std::string_view, 10> kIdPrefixes = {
    "Dossier-Nr.", "Fall-Nr.",  "Az.",  "Aktenzeichen",  "Police-Nr.",
    "Konto-Nr.",   "Stamm-Nr.", "CIF ", "Portfolio-Nr.", "Case #"};

bool is_identifier_byte(char c) {
  return is_ascii_letter(c) || is_ascii_digit(c) || c == '-' || c == '.' || c == '/';
}

void find_case_ids(std::string_view text, FoundList& out) {
  const std::size_t n = text.size();
  for (const std::string_view prefix : kIdPrefixes) {
    for_each_occurrence(text, prefix, [&](std::size_t m) {
      const std::size_t q = m + prefix.size();
      std::size_t s = q;
      while (s < n && (text[s] == ' ' || text[s] == '\t' || text[s] == ':')) ++s;
      std::size_t e = s;
      std::size_t digits = 0;
      while (e < n && is_identifier_byte(text[e])) {
        if (is_ascii_digit(text[e])) ++digits;
        ++e;
      }
      while (e > s && text[e - 1] == '.') --e;
      if (e - s > 3 && digits >= 3) out.emit(Pass::kCaseId, s, e);
      return std::max(q, e);
    });
  }
}

}  // namespace

std::vector<ExternalSpan> extract_tier2_builtin_ner(std::string_view text) {
  std::vector<ExternalSpan> spans;
  if (text.empty()) return spans;
  FoundList found;
  find_german_streets(text, found);
  find_street_cues(text, found);
  {
    const Runs runs(text);
    find_legal_entities(text, runs, found);
    find_contextual_persons(text, runs, found);
  }
  find_case_ids(text, found);
  spans.reserve(found.size());
  found.for_each([&](const Found& finding) {
    spans.push_back(
        {labels_of(finding.pass), finding.start, finding.end, kLabels[finding.pass].priority});
  });
  return spans;
}

}  // namespace quivra_desktop_lib::tiers
