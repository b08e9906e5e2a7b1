#include "detectors.hpp"

namespace quivra_core::detectors {

void detect_private_key_blocks(std::string_view, CandidateList&) {}

}  // namespace quivra_core::detectors
