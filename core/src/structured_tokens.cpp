#include "detectors.hpp"

namespace quivra_core::detectors {

void scan_structured_tokens(std::string_view, CandidateList&) {}

}  // namespace quivra_core::detectors
