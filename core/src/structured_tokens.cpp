#include "structured_tokens.hpp"

#include "detectors.hpp"

namespace quivra_core::detectors {

// The order of the passes is the order of the candidates, which the pipeline's stable resolution
// relies on when two passes find the same range.
void scan_structured_tokens(std::string_view text, CandidateList& out) {
  structured::scan_tokens(text, out);
  structured::scan_separated_passes(text, out);
}

}  // namespace quivra_core::detectors
