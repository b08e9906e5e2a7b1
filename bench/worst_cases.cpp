#include "worst_cases.hpp"

#include <algorithm>

#include "corpus.hpp"

namespace quivra_bench {

std::string repeat_to(std::string_view pattern, std::size_t size) {
  std::string out;
  out.reserve(size);
  while (out.size() < size) out += pattern.substr(0, std::min(pattern.size(), size - out.size()));
  return out;
}

std::vector<WorstCase> make_worst_cases() {
  struct Pattern {
    std::string_view name;
    std::string_view pattern;
  };
  static constexpr Pattern kPatterns[] = {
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
  std::vector<WorstCase> cases;
  for (const auto& p : kPatterns) {
    cases.push_back({p.name, repeat_to(p.pattern, kMaxTextBytes), false});
  }
  // Realistic prose flattened onto one line: every term search runs over the whole text.
  std::string one_line = make_business_corpus(kMaxTextBytes, kCorpusSeed + 7);
  std::replace(one_line.begin(), one_line.end(), '\n', ' ');
  cases.push_back({"gazetteer_200_one_line", std::move(one_line), true});
  return cases;
}

}  // namespace quivra_bench
