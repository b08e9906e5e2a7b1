#include "quivra_core/validators.hpp"

namespace quivra_core::validators {

bool is_valid_iban(std::string_view) { return false; }
std::optional<std::size_t> iban_country_length(std::string_view) { return std::nullopt; }
bool is_valid_ahv13(std::string_view) { return false; }
bool is_valid_uid_mod11(std::string_view) { return false; }
bool is_valid_calendar_date(std::uint32_t, std::uint32_t, std::uint32_t) { return false; }
std::optional<SecretString> decode_base64_bytes(std::string_view) { return std::nullopt; }
SecretString encode_base64_nopad(std::string_view, bool) { return {}; }

}  // namespace quivra_core::validators
