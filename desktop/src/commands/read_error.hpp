#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "support/arg_json.hpp"

namespace quivra_desktop_lib::commands {

// Why a JSON value could not be read as a record or value. The texts follow the usual shapes of a
// JSON deserialiser, but never carry the value itself: arguments hold the user's text, and even a
// flag or a name typed in the wrong place may be a secret. They name the field, the JSON kind
// received and the type expected. Callers branch on `kind`.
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
  // What is wrong ("invalid type: string, expected a boolean").
  std::string detail;
  // The record field it is wrong in, outermost first ("overlayNotifications.durationMs"); empty
  // for the value itself.
  std::string field;

  // "field `{field}`: {detail}", or the detail alone.
  [[nodiscard]] std::string message() const;
};

// The JSON kind of a value as messages name it: `string`, `integer`, `floating point`,
// `boolean`, `null`, `map`, `sequence`.
[[nodiscard]] std::string_view json_kind(const support::ArgJson& value);

[[nodiscard]] ReadError invalid_type(const support::ArgJson& found, std::string_view expected);
[[nodiscard]] ReadError invalid_value(const support::ArgJson& found, std::string_view expected);
[[nodiscard]] ReadError invalid_length(std::size_t length, std::string_view expected);
// The name that was not recognised is left out; the accepted ones are listed.
[[nodiscard]] ReadError unknown_variant(std::span<const std::string_view> accepted);
[[nodiscard]] ReadError missing_field(std::string_view field);
[[nodiscard]] ReadError duplicate_field(std::string_view field);

// `error` as met inside the record field `field`.
[[nodiscard]] ReadError in_field(ReadError error, std::string_view field);

}  // namespace quivra_desktop_lib::commands
