#include <array>
#include <cstring>
#include <string_view>

#include "byte_search.hpp"
#include "literal_match.hpp"
#include "needle_set.hpp"
#include "pipeline_stages.hpp"
#include "unicode.hpp"

namespace quivra_core::pipeline {
namespace {

// Wording of records whose mere presence must never reach an outside service, then the two words
// that block only as whole words.
constexpr std::size_t kSubstringTerms = 29;
constexpr std::array<std::string_view, kSubstringTerms + 2> kSensitiveTerms = {
    "strafverfahren",        "strafregister",    "strafbefehl",      "anklageschrift",
    "verurteilung",          "sozialhilfe",      "gewerkschaft",     "hiv-positiv",
    "patientendossier",      "krankenakte",      "dossier médical",  "dossier medical",
    "casier judiciaire",     "procédure pénale", "procedure penale", "art. 47 bankg",
    "art.47 bankg",          "art. 47 abs.",     "bankgeheimnis",    "secret bancaire",
    "segreto bancario",      "art. 321 stgb",    "art.321 stgb",     "art. 321 abs.",
    "anwaltsgeheimnis",      "berufsgeheimnis",  "arztgeheimnis",    "secret professionnel",
    "segreto professionale", "diagnose",         "diagnosis",
};

// Writes `lower` to `out` (room for lower.size() bytes, or `lower`'s own start) with every run of
// white space turned into one ASCII space and none at either end; returns the bytes written.
// Squeezing never lengthens the text, so writing through a raw pointer stays inside the buffer and
// never overtakes the reading position; the copies may overlap, hence memmove.
std::size_t squeeze_white_space(std::string_view lower, char* out) {
  std::size_t written = 0;
  bool pending_space = false;
  std::size_t pos = 0;
  while (pos < lower.size()) {
    // Printable ASCII up to the next possible white space is copied in one piece.
    const std::size_t run_end = next_space_or_non_ascii(lower, pos);
    if (run_end > pos) {
      if (pending_space) out[written++] = ' ';
      pending_space = false;
      // In place and nothing squeezed yet (the usual single spaces): the bytes already sit there.
      if (out + written != lower.data() + pos) {
        std::memmove(out + written, lower.data() + pos, run_end - pos);
      }
      written += run_end - pos;
      pos = run_end;
      continue;
    }
    const auto byte = static_cast<unsigned char>(lower[pos]);
    if (byte < 0x80) {
      // ASCII, most of any text: no decoding and no copy call per byte.
      if (byte == ' ' || (byte >= '\t' && byte <= '\r')) {
        pending_space = written > 0;
      } else {
        if (pending_space) out[written++] = ' ';
        pending_space = false;
        out[written++] = static_cast<char>(byte);
      }
      ++pos;
      continue;
    }
    const auto decoded = unicode::decode_at(lower, pos);
    const std::size_t length = decoded.length;
    if (decoded.valid && unicode::is_white_space(decoded.code_point)) {
      pending_space = written > 0;
    } else {
      if (pending_space) out[written++] = ' ';
      pending_space = false;
      std::memmove(out + written, lower.data() + pos, length);
      written += length;
    }
    pos += length;
  }
  return written;
}

}  // namespace

bool layer7_blocks(std::string_view text) {
  // Squeezed in place: one buffer the size of the text instead of two.
  SecretString folded = unicode::to_lower(text);
  char* const start = folded.extend(0) - folded.size();
  folded.truncate(squeeze_white_space(folded.view(), start));
  // One pass finds every term; which one is found first does not change the answer.
  const std::string_view view = folded.view();
  for (const auto& [term, pos] : NeedleSet(kSensitiveTerms).find_all(view)) {
    if (term < kSubstringTerms ||
        has_word_neighbours(view, pos, pos + kSensitiveTerms[term].size())) {
      return true;
    }
  }
  return false;
}

}  // namespace quivra_core::pipeline
