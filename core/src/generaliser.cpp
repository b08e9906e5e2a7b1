#include "detectors.hpp"

namespace quivra_core::detectors {

void generalise_dates(std::string_view, CandidateList&) {}
void generalise_amounts(std::string_view, CandidateList&) {}

}  // namespace quivra_core::detectors
