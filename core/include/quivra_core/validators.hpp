#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quivra_core/secret_string.hpp"

// Pure checks and codecs for identifiers found in text. No state; callable from any thread; every
// function answers false or nothing rather than failing.
namespace quivra_core::validators {

// ISO 13616 IBAN with separators allowed, case-insensitive, country length and MOD-97 checked.
[[nodiscard]] bool is_valid_iban(std::string_view text);
// IBAN length of a two-letter upper-case country code; nothing when unknown or not two bytes.
[[nodiscard]] std::optional<std::size_t> iban_country_length(std::string_view code);
// Swiss AHV-13: exactly 13 digits (others ignored), prefix 756, EAN-13 check digit.
[[nodiscard]] bool is_valid_ahv13(std::string_view text);
// Swiss UID: "CHE" (any case), nine digits (others ignored), mod-11 check digit.
[[nodiscard]] bool is_valid_uid_mod11(std::string_view text);
// A real calendar day in the years 1900 to 2099.
[[nodiscard]] bool is_valid_calendar_date(std::uint32_t day, std::uint32_t month,
                                          std::uint32_t year);
// Base64 in either alphabet (mixed allowed), at least 12 bytes, padding optional but consistent.
// The decoded bytes (not necessarily UTF-8) may be a secret, so they come in a wiping owner.
[[nodiscard]] std::optional<SecretString> decode_base64_bytes(std::string_view text);
// RFC 4648 base64 without padding; URL-safe alphabet when `url_safe`.
[[nodiscard]] SecretString encode_base64_nopad(std::string_view bytes, bool url_safe);

}  // namespace quivra_core::validators
