#include "detectors.hpp"

namespace quivra_core::detectors {

void detect_known_secrets(std::string_view, const std::vector<std::string>&, CandidateList&) {}

}  // namespace quivra_core::detectors
