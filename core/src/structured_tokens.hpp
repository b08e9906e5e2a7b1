#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "candidate.hpp"

// Internals of the structured token scanner: the labels of its findings, byte classes and its
// passes. Every position is a byte offset; non-ASCII bytes are never letters, digits or
// separators, so every finding starts and ends on a character boundary.
namespace quivra_core::detectors::structured {

// The constant labels and the priority one kind of finding carries.
struct Finding {
  FindingLabels labels;
  std::uint8_t priority;
};

inline constexpr Finding kCredentialUri{{"SECRET", "L3", "Brisol SecretScrubber (Credential URI)"},
                                        100};
inline constexpr Finding kApiKey{{"SECRET", "L3", "Brisol SecretScrubber (API Key)"}, 100};
inline constexpr Finding kJsonWebToken{{"SECRET", "L3", "Brisol SecretScrubber (JWT)"}, 98};
inline constexpr Finding kObfuscated{{"OBFUSCATED", "L1", "Brisol L1 Base64 De-obfuscator"}, 96};
inline constexpr Finding kAhv{{"AHV", "L2", "Swiss AHV-13 EAN-13"}, 94};
inline constexpr Finding kIban{{"IBAN", "L2", "ISO 13616 MOD-97"}, 92};
inline constexpr Finding kCard{{"CARD", "L2", "Luhn Mod-10 PAN"}, 91};
inline constexpr Finding kUid{{"UID", "L2", "BFS Swiss UID Mod-11"}, 90};
inline constexpr Finding kEmail{{"EMAIL", "L2", "RFC 5322 Email"}, 88};
inline constexpr Finding kPhone{{"PHONE", "L2", "E.164 Phone"}, 86};

[[nodiscard]] constexpr bool is_ascii_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}
[[nodiscard]] constexpr bool is_ascii_letter(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
[[nodiscard]] constexpr bool is_ascii_alnum(char c) noexcept {
  return is_ascii_digit(c) || is_ascii_letter(c);
}
[[nodiscard]] constexpr char ascii_lower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
[[nodiscard]] constexpr char ascii_upper(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
// True when `text` begins with `lower_prefix` (given in lower case), ignoring ASCII letter case.
// Inline: the passes ask it at nearly every position.
[[nodiscard]] constexpr bool starts_with_ascii_ci(std::string_view text,
                                                  std::string_view lower_prefix) noexcept {
  if (text.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    if (ascii_lower(text[i]) != lower_prefix[i]) return false;
  }
  return true;
}

// Appends a candidate for [start, end) with the labels of one kind of finding.
inline void append_finding(std::size_t start, std::size_t end, const Finding& finding,
                           CandidateList& out) {
  out.add(start, end, finding.labels, finding.priority);
}

// Cuts the text into tokens and gives each at most one finding (credential URI, API key, JWT,
// AHV, UID, e-mail, base64 hiding a secret), in text order.
void scan_tokens(std::string_view text, CandidateList& out);
// The passes that look across separators, their findings appended pass by pass: AHV and UID
// numbers written with spaces, hyphens or dots between their digit groups; IBANs, also followed by
// further groups that are not part of them; payment card numbers (13 to 19 digits passing Luhn,
// grouped by single spaces or hyphens); international phone numbers starting with "+" or "00".
void scan_separated_passes(std::string_view text, CandidateList& out);

}  // namespace quivra_core::detectors::structured
