#include "detectors.hpp"

namespace quivra_core::detectors {

void detect_gazetteer_terms(std::string_view, const std::vector<std::string>&, CandidateList&) {}

}  // namespace quivra_core::detectors
