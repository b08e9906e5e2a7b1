#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "candidate.hpp"

// The deterministic detectors, in the order the pipeline runs them. Each reads the normalised text
// and appends its findings to the pipeline's one candidate list.
namespace quivra_core::detectors {

// Literal secrets and their base64 and percent-encoded forms.
void detect_known_secrets(std::string_view text, const std::vector<std::string>& secrets,
                          CandidateList& out);
// Armoured private-key blocks (certificates and public keys are passed over).
void detect_private_key_blocks(std::string_view text, CandidateList& out);
// Credential URIs, API keys, JWTs, base64 that hides secrets, AHV, UID, e-mail, IBAN, cards,
// phones.
void scan_structured_tokens(std::string_view text, CandidateList& out);
// Organisation terms as case-insensitive whole words. The lower-cased copy of the text is written
// into `scratch` (its memory reused when it has room) and left there emptied, what it held wiped.
void detect_gazetteer_terms(std::string_view text, const std::vector<std::string>& terms,
                            CandidateList& out, SecretString& scratch);
// Persons after a title, then persons after a salutation linked to them.
void scan_coref_persons(std::string_view text, CandidateList& out);
// Calendar dates generalised to their quarter.
void generalise_dates(std::string_view text, CandidateList& out);
// Money amounts generalised to a size band.
void generalise_amounts(std::string_view text, CandidateList& out);

}  // namespace quivra_core::detectors
