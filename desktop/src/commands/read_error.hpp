#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "commands/arg_json.hpp"

namespace quivra_desktop_lib::commands {

// Why a JSON value could not be read as a record or value. The message follows the usual shapes of
// a JSON deserialiser ("invalid type: string \"x\", expected a boolean"); callers branch on `kind`.
struct ReadError {
  enum class Kind : std::uint8_t {
    invalid_type,
    invalid_value,
    invalid_length,
    unknown_variant,
    missing_field,
    duplicate_field,
  };
  Kind kind = Kind::invalid_type;
  std::string message;
};

// How a found value is named in a message: `string "x"`, `integer 5`, `floating point 1.5`,
// `boolean true`, `null`, `map`, `sequence`.
[[nodiscard]] std::string describe_found(const ArgJson& value);

[[nodiscard]] ReadError invalid_type(const ArgJson& found, std::string_view expected);
[[nodiscard]] ReadError invalid_value(const ArgJson& found, std::string_view expected);
[[nodiscard]] ReadError invalid_length(std::size_t length, std::string_view expected);
[[nodiscard]] ReadError unknown_variant(std::string_view name,
                                        std::span<const std::string_view> accepted);
[[nodiscard]] ReadError missing_field(std::string_view field);
[[nodiscard]] ReadError duplicate_field(std::string_view field);

}  // namespace quivra_desktop_lib::commands
