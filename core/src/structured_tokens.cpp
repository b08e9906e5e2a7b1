#include "structured_tokens.hpp"

#include "detectors.hpp"

namespace quivra_core::detectors {

namespace structured {

bool starts_with_ascii_ci(std::string_view text, std::string_view lower_prefix) noexcept {
  if (text.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    if (ascii_lower(text[i]) != lower_prefix[i]) return false;
  }
  return true;
}

void append_finding(std::string_view text, std::size_t start, std::size_t end,
                    const FindingLabels& labels, CandidateList& out) {
  out.push_back(make_candidate(text, start, end, labels.kind, labels.layer, labels.validator,
                               labels.priority));
}

}  // namespace structured

// The order of the passes is the order of the candidates, which the pipeline's stable resolution
// relies on when two passes find the same range.
void scan_structured_tokens(std::string_view text, CandidateList& out) {
  structured::scan_tokens(text, out);
  structured::scan_separated_ids(text, out);
  structured::scan_ibans(text, out);
  structured::scan_cards(text, out);
  structured::scan_phones(text, out);
}

}  // namespace quivra_core::detectors
