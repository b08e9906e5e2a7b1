#include <array>
#include <string_view>

#include "literal_match.hpp"
#include "pipeline_stages.hpp"
#include "unicode.hpp"

namespace quivra_core::pipeline {
namespace {

// Wording of records whose mere presence must never reach an outside service; checked in order.
constexpr std::array<std::string_view, 29> kSensitiveTerms = {
    "strafverfahren",        "strafregister",    "strafbefehl",      "anklageschrift",
    "verurteilung",          "sozialhilfe",      "gewerkschaft",     "hiv-positiv",
    "patientendossier",      "krankenakte",      "dossier médical",  "dossier medical",
    "casier judiciaire",     "procédure pénale", "procedure penale", "art. 47 bankg",
    "art.47 bankg",          "art. 47 abs.",     "bankgeheimnis",    "secret bancaire",
    "segreto bancario",      "art. 321 stgb",    "art.321 stgb",     "art. 321 abs.",
    "anwaltsgeheimnis",      "berufsgeheimnis",  "arztgeheimnis",    "secret professionnel",
    "segreto professionale",
};

// Copies `lower` into `folded` with every run of white space turned into one ASCII space and none
// at either end.
void squeeze_white_space(std::string_view lower, SecretString& folded) {
  bool pending_space = false;
  std::size_t pos = 0;
  while (pos < lower.size()) {
    const auto byte = static_cast<unsigned char>(lower[pos]);
    std::size_t length = 1;
    bool space = false;
    if (byte < 0x80) {
      space = byte == ' ' || (byte >= '\t' && byte <= '\r');
    } else {
      const auto decoded = unicode::decode_at(lower, pos);
      length = decoded.length;
      space = decoded.valid && unicode::is_white_space(decoded.code_point);
    }
    if (space) {
      pending_space = !folded.empty();
    } else {
      if (pending_space) folded.push_back(' ');
      pending_space = false;
      folded.append(lower.substr(pos, length));
    }
    pos += length;
  }
}

}  // namespace

bool layer7_blocks(std::string_view text) {
  SecretString folded;
  {
    const SecretString lower = unicode::to_lower(text);
    folded.reserve(lower.size());
    squeeze_white_space(lower.view(), folded);
  }
  for (const std::string_view term : kSensitiveTerms) {
    if (find_bytes(folded.view(), term) != std::string_view::npos) return true;
  }
  return has_word_boundary_term(folded.view(), "diagnose") ||
         has_word_boundary_term(folded.view(), "diagnosis");
}

}  // namespace quivra_core::pipeline
