#include "detectors.hpp"

namespace quivra_core::detectors {

void scan_coref_persons(std::string_view, CandidateList&) {}

}  // namespace quivra_core::detectors
