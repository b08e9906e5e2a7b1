#include <optional>

#include "detectors.hpp"
#include "literal_match.hpp"
#include "unicode.hpp"

namespace quivra_core::detectors {

void detect_gazetteer_terms(std::string_view text, const std::vector<std::string>& terms,
                            CandidateList& out) {
  constexpr std::size_t kMinTermBytes = 3;
  // One lower-cased copy of the text serves every term; built only once a term qualifies.
  std::optional<LowerCasedText> lowered;
  for (const std::string& entry : terms) {
    const std::string_view term = unicode::trim_white_space(entry);
    if (term.size() < kMinTermBytes) continue;
    if (!lowered) lowered = lower_case_with_offsets(text);
    add_whole_word_matches(text, *lowered, term, "ORG", "Brisol L3 Gazetteer", 84, out);
  }
}

}  // namespace quivra_core::detectors
