#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "byte_search.hpp"
#include "detectors.hpp"
#include "quivra_core/secret_string.hpp"
#include "quivra_core/unicode.hpp"

namespace quivra_core::detectors {
namespace {

constexpr FindingLabels kTitled{"PERSON", "L4", "VESKA GLiNER + Coref"};
constexpr FindingLabels kSaluted{"PERSON", "L4", "VESKA Coref Linker (link.rs)"};
constexpr std::uint8_t kTitlePriority = 82;
constexpr std::uint8_t kSalutationPriority = 81;

// Longer titles first, so "Prof. Dr. " claims a phrase before the "Dr. " inside it.
constexpr std::array<std::string_view, 7> kTitles = {
    "Prof. Dr. ", "Dr. med. ", "Dr. iur. ", "Dr. phil. ", "Dr. ", "Prof. ", "RA "};

struct Salutation {
  std::string_view marker;
  // The marker trimmed and lower-cased, as it appears in keys of unlinked salutations.
  std::string_view key_part;
};

constexpr std::array<Salutation, 6> kSalutations = {{{"Frau ", "frau"},
                                                     {"Herr ", "herr"},
                                                     {"Fr. ", "fr."},
                                                     {"Hr. ", "hr."},
                                                     {"Ms. ", "ms."},
                                                     {"Mr. ", "mr."}}};

// The titles, then the salutation markers, found together by their first two bytes.
constexpr MarkerSet<kTitles.size() + kSalutations.size(), 6, 4> kMarkers = [] {
  MarkerSet<kTitles.size() + kSalutations.size(), 6, 4> set{
      {}, {}, {'P', 'D', 'R', 'F', 'H', 'M'}, {'r', 'A', 'e', 's'}};
  std::size_t i = 0;
  for (const std::string_view title : kTitles) set.markers[i++] = title;
  for (const Salutation& salutation : kSalutations) set.markers[i++] = salutation.marker;
  return set;
}();
static_assert(kMarkers.consistent());

// Where each marker occurs, one rising list per marker of kMarkers.
using AllMarkerPositions = std::array<MarkerPositions, kMarkers.markers.size()>;

constexpr std::array<std::string_view, 7> kParticles = {"hc",  "de",  "phil", "med",
                                                        "iur", "von", "van"};

// Tokens read after a title, particles included.
constexpr std::size_t kMaxTitleTokens = 4;

// What the titles taught about one lower-case surname: the key of its titled person (an index
// into the candidate list's texts), and whether a second, different person shares the surname
// (then salutations cannot be linked). Keeping only this makes each sighting O(1) however many
// persons share a surname.
struct SurnameEntry {
  std::uint32_t first_key;
  bool ambiguous = false;
};

// Orders names by length, then byte by byte. Lookups need some order, not the lexicographic one,
// and names of different lengths are told apart without reading them. Compares owners and plain
// views alike, so a lookup needs no copy of the name.
struct ShortNameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    if (a.size() != b.size()) return a.size() < b.size();
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    return false;
  }
  bool operator()(const SecretString& a, const SecretString& b) const noexcept {
    return (*this)(a.view(), b.view());
  }
  bool operator()(const SecretString& a, std::string_view b) const noexcept {
    return (*this)(a.view(), b);
  }
  bool operator()(std::string_view a, const SecretString& b) const noexcept {
    return (*this)(a, b.view());
  }
};

// Lower-case surname -> what the titles taught about it. Both sides are user text, so both wipe
// on release.
using SurnameIndex = std::map<SecretString, SurnameEntry, ShortNameLess>;

// Lower-cases names for keys. A name with a non-ASCII letter goes through ICU, which costs far more
// than a lookup, and a text names the same few persons again and again: such names are lowered
// once per scan and remembered. Both sides are user text, so both wipe on release.
class NameLowerCaser {
 public:
  // Appends exactly what unicode::append_to_lower(name, out) appends.
  void append(std::string_view name, SecretString& out) {
    if (ascii_run_end(name, 0) == name.size()) {
      unicode::append_to_lower(name, out);
      return;
    }
    auto found = lowered_.find(name);
    if (found == lowered_.end()) {
      found = lowered_.emplace(SecretString(name), unicode::to_lower(name)).first;
    }
    out.append(found->second.view());
  }

 private:
  std::map<SecretString, SecretString, ShortNameLess> lowered_;
};

// A byte range [start, end) of the text.
struct Range {
  std::size_t start = 0;
  std::size_t end = 0;
  [[nodiscard]] bool empty() const noexcept { return start == end; }
  [[nodiscard]] std::string_view of(std::string_view text) const noexcept {
    return text.substr(start, end - start);
  }
};

// A white-space separated run of text and its name (the run with its ends trimmed).
struct Token {
  Range raw;
  Range name;
};

// unicode::decode_at, answering ASCII in line: names and the text around them are mostly ASCII.
[[nodiscard]] unicode::DecodedChar char_at(std::string_view text, std::size_t pos) noexcept {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) return {byte, 1, true};
  return unicode::decode_at(text, pos);
}

// unicode::previous_char_start (0 < pos), answering ASCII in line.
[[nodiscard]] std::size_t char_start_before(std::string_view text, std::size_t pos) noexcept {
  if (static_cast<unsigned char>(text[pos - 1]) < 0x80) return pos - 1;
  return unicode::previous_char_start(text, pos);
}

[[nodiscard]] bool is_white_space_at(std::string_view text, std::size_t pos,
                                     std::size_t& length) noexcept {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) {
    length = 1;
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
  }
  const auto decoded = unicode::decode_at(text, pos);
  length = decoded.length;
  return decoded.valid && unicode::is_white_space(decoded.code_point);
}

// The first position at or after `pos` that is not white space (or the end).
[[nodiscard]] std::size_t skip_white_space(std::string_view text, std::size_t pos) noexcept {
  std::size_t length = 0;
  while (pos < text.size() && is_white_space_at(text, pos, length)) pos += length;
  return pos;
}

// The end of the token that begins at `pos` (a non-white-space character).
[[nodiscard]] std::size_t token_end(std::string_view text, std::size_t pos) noexcept {
  std::size_t length = 0;
  while (true) {
    // Only a space, a control character or a non-ASCII byte can be or begin white space.
    pos = next_space_or_non_ascii(text, pos);
    if (pos >= text.size() || is_white_space_at(text, pos, length)) return pos;
    pos += length;
  }
}

[[nodiscard]] bool is_name_character(const unicode::DecodedChar& c) noexcept {
  if (c.code_point < 0x80) {
    return c.code_point == U'-' || (c.code_point >= U'a' && c.code_point <= U'z') ||
           (c.code_point >= U'A' && c.code_point <= U'Z');
  }
  return c.valid && unicode::is_alphabetic(c.code_point);
}

// Drops leading and trailing characters that are neither letters nor "-".
[[nodiscard]] Range trim_token(std::string_view text, Range raw) noexcept {
  std::size_t start = raw.start;
  while (start < raw.end) {
    const auto decoded = char_at(text, start);
    if (is_name_character(decoded)) break;
    start += decoded.length;
  }
  std::size_t end = raw.end;
  while (end > start) {
    std::size_t previous = char_start_before(text, end);
    if (previous < start) previous = end - 1;
    if (is_name_character(char_at(text, previous))) break;
    end = previous;
  }
  return {start, end};
}

// The next token at or after `pos`, or nothing at the end of the text.
[[nodiscard]] bool next_token(std::string_view text, std::size_t pos, Token& token) noexcept {
  const std::size_t start = skip_white_space(text, pos);
  if (start >= text.size()) return false;
  token.raw = {start, token_end(text, start)};
  token.name = trim_token(text, token.raw);
  return true;
}

[[nodiscard]] bool starts_upper_case(std::string_view text, Range name) noexcept {
  const auto first = char_at(text, name.start);
  if (first.code_point >= U'A' && first.code_point <= U'Z') return true;
  return first.valid && first.code_point >= 0xC0 && unicode::is_uppercase(first.code_point);
}

// A title or salutation glued to a preceding letter or digit ("xDr.") is part of a word.
[[nodiscard]] bool stands_free(std::string_view text, std::size_t pos) noexcept {
  if (pos == 0) return true;
  const auto before = char_at(text, char_start_before(text, pos));
  if (before.code_point < 0x80) {
    const char32_t c = before.code_point;
    return !((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9'));
  }
  return !(before.valid && unicode::is_alphanumeric(before.code_point));
}

[[nodiscard]] bool is_particle(std::string_view name) noexcept {
  return std::find(kParticles.begin(), kParticles.end(), name) != kParticles.end();
}

// The currency markers of amounts, trimmed. "Frau Keller CHF 5'000" names Frau Keller; reading
// "CHF" as a name would hide it and leave the amount it begins unbanded.
constexpr std::array<std::string_view, 5> kCurrencyNames = {"CHF", "EUR", "USD", "SFr", "Fr"};

[[nodiscard]] bool is_currency_marker(std::string_view name) noexcept {
  return std::find(kCurrencyNames.begin(), kCurrencyNames.end(), name) != kCurrencyNames.end();
}

[[nodiscard]] bool opens_quote_or_bracket(char c) noexcept {
  return c == '"' || c == '\'' || c == '(' || c == '[' || c == '{';
}

[[nodiscard]] bool closes_name_list(char c) noexcept {
  return c == ',' || c == '.' || c == ')' || c == ':' || c == ';';
}

struct NameRun {
  std::size_t count = 0;
  Range first;
  Range last;
};

// Reads at most four tokens from `pos` (after a title or salutation) and collects the names among
// them. Each occurrence
// reads only the tokens that follow its own last token, so a token (and the white space before
// it) is read by at most four occurrences of each marker: the whole pass stays linear however
// long the white-space runs between tokens are.
[[nodiscard]] NameRun collect_names(std::string_view text, std::size_t pos) {
  NameRun run;
  Token token;
  for (std::size_t examined = 0; examined < kMaxTitleTokens; ++examined) {
    if (!next_token(text, pos, token)) break;
    if (run.count > 0 && opens_quote_or_bracket(text[token.raw.start])) break;
    if (token.name.empty()) break;
    pos = token.raw.end;
    if (is_particle(token.name.of(text))) continue;
    if (!starts_upper_case(text, token.name) || is_currency_marker(token.name.of(text))) break;
    if (run.count == 0) run.first = token.name;
    run.last = token.name;
    ++run.count;
    if (closes_name_list(text[token.raw.end - 1])) break;
  }
  return run;
}

// Writes prefix, middle, "::" and last into `key`, which must be empty.
void write_key(std::string_view prefix, std::string_view middle, std::string_view last,
               SecretString& key) {
  key.reserve(prefix.size() + middle.size() + 2 + last.size());
  key.append(prefix);
  key.append(middle);
  key.append("::");
  key.append(last);
}

// Writes "PERSON::{first}::{last}" of a run of two or more names into `key`, lower-cased, and
// returns where the last name begins in it.
std::size_t write_full_name_key(std::string_view text, const NameRun& run, NameLowerCaser& lower,
                                SecretString& key) {
  const std::string_view first = run.first.of(text);
  const std::string_view last = run.last.of(text);
  constexpr std::string_view kPrefix = "PERSON::";
  key.truncate(0);
  key.reserve(kPrefix.size() + first.size() + 2 + last.size() + last.size() / 4);
  key.append(kPrefix);
  lower.append(first, key);
  key.append("::");
  const std::size_t last_start = key.size();
  lower.append(last, key);
  return last_start;
}

void index_surname(SurnameIndex& index, std::string_view surname, std::string_view key,
                   std::uint32_t stored_key, const CandidateList& out) {
  auto found = index.find(surname);
  if (found == index.end()) {
    index.emplace(SecretString(surname), SurnameEntry{stored_key, false});
  } else if (found->second.first_key != stored_key &&
             out.stored_text(found->second.first_key) != key) {
    found->second.ambiguous = true;
  }
}

void scan_titles(std::string_view text, const AllMarkerPositions& positions, NameLowerCaser& lower,
                 SurnameIndex& index, CandidateList& out) {
  // One buffer for every key: emptied (and wiped) per use, freed once.
  SecretString key;
  for (std::size_t t = 0; t < kTitles.size(); ++t) {
    const std::string_view title = kTitles[t];
    // Each title's search resumes after its previous occurrence or finding.
    std::size_t from = 0;
    for (const std::size_t p : positions[t]) {
      if (p < from) continue;
      const std::size_t after = p + title.size();
      from = after;
      if (!stands_free(text, p)) continue;
      const NameRun run = collect_names(text, after);
      if (run.count < 2) continue;
      const std::size_t last_start = write_full_name_key(text, run, lower, key);
      const std::uint32_t stored = out.store_text(key.view());
      out.add(p, run.last.end, kTitled, kTitlePriority, stored);
      index_surname(index, key.view().substr(last_start), key.view(), stored, out);
      from = run.last.end;
    }
  }
}

void scan_salutations(std::string_view text, const AllMarkerPositions& positions,
                      NameLowerCaser& lower, const SurnameIndex& index, CandidateList& out) {
  // One buffer for every lower-cased surname and one for every unlinked key: emptied (and wiped)
  // per use, freed once.
  SecretString surname;
  SecretString key;
  for (std::size_t s = 0; s < kSalutations.size(); ++s) {
    const Salutation& salutation = kSalutations[s];
    std::size_t from = 0;
    for (const std::size_t p : positions[kTitles.size() + s]) {
      if (p < from) continue;
      const std::size_t after = p + salutation.marker.size();
      from = after;
      if (!stands_free(text, p)) continue;
      Token token;
      if (!next_token(text, after, token)) continue;
      // A particle first ("Frau von Beispiel") names no one: only the names after a title may
      // skip particles.
      if (token.name.empty() || !starts_upper_case(text, token.name)) continue;
      const NameRun run = collect_names(text, after);
      if (run.count >= 2) {
        // "Herr Marco Keller" is the whole name, and the same person as "Dr. Marco Keller".
        (void)write_full_name_key(text, run, lower, key);
        out.add(p, run.last.end, kSaluted, kSalutationPriority, out.store_text(key.view()));
        from = run.last.end;
        continue;
      }
      surname.truncate(0);
      lower.append(token.name.of(text), surname);
      const auto linked = index.find(surname.view());
      if (linked != index.end() && !linked->second.ambiguous) {
        out.add(p, token.name.end, kSaluted, kSalutationPriority, linked->second.first_key);
      } else {
        key.truncate(0);
        write_key("PERSON::SAL::", salutation.key_part, surname.view(), key);
        out.add(p, token.name.end, kSaluted, kSalutationPriority, out.store_text(key.view()));
      }
      from = token.name.end;
    }
  }
}

}  // namespace

void scan_coref_persons(std::string_view text, CandidateList& out) {
  const AllMarkerPositions positions = find_each_marker(text, kMarkers);
  NameLowerCaser lower;
  SurnameIndex index;
  scan_titles(text, positions, lower, index, out);
  scan_salutations(text, positions, lower, index, out);
}

}  // namespace quivra_core::detectors
