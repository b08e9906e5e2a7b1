#include "worst_cases.hpp"

#include <algorithm>
#include <array>
#include <functional>

#include "corpus.hpp"

namespace quivra_bench {

std::string repeat_to(std::string_view pattern, std::size_t size) {
  std::string out;
  out.reserve(size);
  while (out.size() < size) out += pattern.substr(0, std::min(pattern.size(), size - out.size()));
  return out;
}

namespace {

struct Pattern {
  std::string_view name;
  std::string_view pattern;
};

constexpr Pattern kPatterns[] = {
    {"open_bracket", "["},
    {"begin_marker_no_line_feed", "-----BEGIN "},
    {"private_key_begin_no_end", "-----BEGIN PRIVATE KEY-----"},
    {"title_dr", "Dr. "},
    {"title_dr_with_name", "Dr. Anna "},
    {"salutation_frau", "Frau "},
    {"salutation_with_name", "Frau Keller "},
    {"currency_chf", "CHF "},
    {"amount_groups", "CHF 1'000'"},
    {"digits", "0123456789"},
    {"digits_spaced", "4 "},
    {"at_sign", "@"},
    {"mail_like", "a@b.ch "},
    {"phone_prefix", "+41 "},
    {"base64_alphabet", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"},
    {"placeholder_token", "[PII_1] "},
    {"link_target_open", "]("},
    {"html_tag_open", "<a "},
    {"css_url_open", "url("},
    {"scheme", "https://"},
    {"protocol_relative", " //a"},
    {"tags_and_placeholders", "<b>[PII_1] "},
    {"urls_and_placeholders", " //a [PII_1]"},
    {"ahv_prefix", "756."},
    {"uid_prefix", "che-"},
    {"iban_prefix", "CH93 "},
    {"date_like", "31.12.2024"},
    {"jwt_prefix", "eyJ."},
    {"key_value", "a=b:"},
};

// Text a user may copy first thing: a finding in every few bytes, all in one cluster of
// overlapping findings, or none at all in a script other than Latin.
struct FirstCopyPattern {
  std::string_view name;
  std::string_view pattern;
  std::vector<std::string> gazetteer_terms = {};
};

const std::vector<FirstCopyPattern>& first_copy_patterns() {
  static const std::vector<FirstCopyPattern> patterns = {
      {"dense_titles_and_salutations", "Herr Dr. Frau Prof. "},
      {"dense_salutation_initial", "Fr. A "},
      {"dense_salutation_pairs", "Mr. A Ms. B "},
      {"dense_mail", "a@b.ch "},
      {"dense_ahv", "7561000000061 "},
      {"dense_gazetteer_term", "Acme ", {"Acme"}},
  };
  return patterns;
}

// Persons after a title, every one a different name, until the text is full: more than the vault
// numbers for one kind, so the scrub is refused after all its work.
std::string distinct_titled_persons(std::size_t count, std::size_t size) {
  constexpr std::array<std::string_view, 20> kFirst = {
      "Anna",  "Beat", "Carla", "Dario", "Elena", "Fabio", "Gina", "Hans", "Ines", "Jonas",
      "Karin", "Luca", "Mia",   "Nico",  "Olga",  "Peter", "Rita", "Sven", "Tina", "Urs"};
  constexpr std::array<std::string_view, 10> kSyllables = {"ber", "mat", "lin", "kos", "ran",
                                                           "tel", "vig", "dor", "sun", "wal"};
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t surname = i / kFirst.size();
    out += "Dr. ";
    out += kFirst[i % kFirst.size()];
    out += " Ke";
    for (std::size_t n = surname, k = 0; k < 3; ++k, n /= kSyllables.size()) {
      out += kSyllables[n % kSyllables.size()];
    }
    out += ". ";
  }
  out.resize(std::min(out.size(), size));
  out.append(size - out.size(), ' ');
  return out;
}

// A case's name and how to build it, so one case can be built without the others.
struct Builder {
  std::string_view name;
  std::function<WorstCase()> build;
};

std::vector<Builder> builders() {
  std::vector<Builder> all;
  for (const auto& p : kPatterns) {
    all.push_back({p.name, [p] { return WorstCase{p.name, repeat_to(p.pattern, kMaxTextBytes)}; }});
  }
  // Realistic prose flattened onto one line: every term search runs over the whole text.
  all.push_back({"gazetteer_200_one_line", [] {
                   std::string one_line = make_business_corpus(kMaxTextBytes, kCorpusSeed + 7);
                   std::replace(one_line.begin(), one_line.end(), '\n', ' ');
                   return WorstCase{"gazetteer_200_one_line", std::move(one_line), true};
                 }});

  struct Prose {
    std::string_view name;
    Script script;
    std::uint8_t mode;
  };
  constexpr Prose kProse[] = {
      {"greek_prose", Script::kGreek, 1},       {"greek_prose_mode2", Script::kGreek, 2},
      {"cyrillic_prose", Script::kCyrillic, 1}, {"cyrillic_prose_mode2", Script::kCyrillic, 2},
      {"chinese_prose", Script::kChinese, 1},   {"chinese_prose_mode2", Script::kChinese, 2},
  };
  for (const Prose& p : kProse) {
    all.push_back({p.name, [p] {
                     WorstCase c{p.name, make_prose(p.script, kMaxTextBytes)};
                     c.first_copy = true;
                     c.mode = p.mode;
                     c.warm_ms = 10;
                     c.cold_ms = 20;
                     return c;
                   }});
  }
  for (const FirstCopyPattern& p : first_copy_patterns()) {
    all.push_back({p.name, [&p] {
                     WorstCase c{p.name, repeat_to(p.pattern, kMaxTextBytes)};
                     c.first_copy = true;
                     c.gazetteer_terms = p.gazetteer_terms;
                     c.cold_ms = 60;
                     return c;
                   }});
  }
  all.push_back(
      {"distinct_titled_persons", [] {
         WorstCase c{"distinct_titled_persons", distinct_titled_persons(20'000, kMaxTextBytes)};
         c.first_copy = true;
         c.refused = true;
         c.cold_ms = 60;
         return c;
       }});
  // A byte no detector looks at, matched by two terms that overlap every occurrence of each other.
  all.push_back({"unit_separator_terms", [] {
                   WorstCase c{"unit_separator_terms", std::string(kMaxTextBytes, '\x1F')};
                   c.first_copy = true;
                   c.gazetteer_terms = {std::string(3, '\x1F'), std::string(7, '\x1F')};
                   c.warm_ms = 50;
                   c.peak_megabytes = 16;
                   return c;
                 }});
  return all;
}

}  // namespace

std::vector<WorstCase> make_worst_cases() {
  std::vector<WorstCase> cases;
  for (const Builder& builder : builders()) cases.push_back(builder.build());
  return cases;
}

std::optional<WorstCase> make_worst_case(std::string_view name) {
  // Only the asked-for text is built: a first copy measured in a fresh process must find no
  // memory that other texts left behind.
  for (const Builder& builder : builders()) {
    if (builder.name == name) return builder.build();
  }
  return std::nullopt;
}

}  // namespace quivra_bench
