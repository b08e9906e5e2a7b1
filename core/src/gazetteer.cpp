/*
 * Finds organisation terms from a caller list as case-insensitive whole words and adds them as ORG
 * candidates. Terms are trimmed and dropped below three bytes, and the caller's scratch buffer
 * holds the lower-cased text before being handed back emptied.
 */
#include <string_view>
#include <vector>

#include "detectors.hpp"
#include "literal_match.hpp"
#include "quivra_core/unicode.hpp"

namespace quivra_core::detectors {
namespace {

constexpr FindingLabels kGazetteerLabels{"ORG", "L3", "Brisol L3 Gazetteer"};

}  // namespace

void detect_gazetteer_terms(std::string_view text, const std::vector<std::string>& terms,
                            CandidateList& out, SecretString& scratch) {
  constexpr std::size_t kMinTermBytes = 3;
  std::vector<std::string_view> qualifying;
  qualifying.reserve(terms.size());
  for (const std::string& entry : terms) {
    const std::string_view term = unicode::trim_white_space(entry);
    if (term.size() >= kMinTermBytes) qualifying.push_back(term);
  }
  if (qualifying.empty()) return;
  // One lower-cased copy of the text serves every term, and many terms share one pass over it.
  LowerCasedText lowered = lower_case_with_offsets(text, std::move(scratch));
  add_whole_word_matches(text, lowered, qualifying, kGazetteerLabels, 84, out);
  // Truncating wipes the lowered copy of the text before the buffer goes back to the caller.
  lowered.lower.truncate(0);
  scratch = std::move(lowered.lower);
}

}  // namespace quivra_core::detectors
