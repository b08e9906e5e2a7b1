#include "literal_match.hpp"

namespace quivra_core {

LowerCasedText lower_case_with_offsets(std::string_view) { return {}; }
void add_literal_matches(std::string_view, std::string_view, std::string_view, std::string_view,
                         std::uint8_t, bool, CandidateList&) {}
void add_whole_word_matches(std::string_view, const LowerCasedText&, std::string_view,
                            std::string_view, std::string_view, std::uint8_t, CandidateList&) {}
bool has_word_boundary_term(std::string_view, std::string_view) { return false; }
std::vector<SecretString> secret_obfuscation_patterns(std::string_view) { return {}; }

}  // namespace quivra_core
