#pragma once

// The label texts findings carry, written out once for every test. Tests spell them here rather
// than reading the engine's own constants, so a changed label shows up as a failure.
namespace quivra_core::testing {

// The labels every finding of one structured family carries.
struct Family {
  const char* kind;
  const char* layer;
  const char* validator;
};

inline constexpr Family kUri{"SECRET", "L3", "Brisol SecretScrubber (Credential URI)"};
inline constexpr Family kApiKey{"SECRET", "L3", "Brisol SecretScrubber (API Key)"};
inline constexpr Family kJwt{"SECRET", "L3", "Brisol SecretScrubber (JWT)"};
inline constexpr Family kObfuscated{"OBFUSCATED", "L1", "Brisol L1 Base64 De-obfuscator"};
inline constexpr Family kAhv{"AHV", "L2", "Swiss AHV-13 EAN-13"};
inline constexpr Family kIban{"IBAN", "L2", "ISO 13616 MOD-97"};
inline constexpr Family kCard{"CARD", "L2", "Luhn Mod-10 PAN"};
inline constexpr Family kUid{"UID", "L2", "BFS Swiss UID Mod-11"};
inline constexpr Family kEmail{"EMAIL", "L2", "RFC 5322 Email"};
inline constexpr Family kPhone{"PHONE", "L2", "E.164 Phone"};

// Validators of the list-driven detectors.
inline constexpr const char* kKeychain = "Brisol SecretScrubber (Keychain)";
inline constexpr const char* kEncoded = "Brisol 3-Align Base64 SecretScrubber";
inline constexpr const char* kPem = "Brisol SecretScrubber (PEM Private Key)";
inline constexpr const char* kGazetteer = "Brisol L3 Gazetteer";

// Validators of persons: a titled name, and a salutation linked or not.
inline constexpr const char* kTitled = "VESKA GLiNER + Coref";
inline constexpr const char* kSalutation = "VESKA Coref Linker (link.rs)";

// Validators of the generaliser.
inline constexpr const char* kQuarter = "VESKA P1 Generaliser (Quarter)";
inline constexpr const char* kIsoQuarter = "VESKA P1 Generaliser (ISO Quarter)";
inline constexpr const char* kAmount = "VESKA P1 Generaliser (Amount)";

// The validator an external "Person" detector's findings are mapped onto.
inline constexpr const char* kT2Person = "Tier-2 Contextual Person NER";

}  // namespace quivra_core::testing
