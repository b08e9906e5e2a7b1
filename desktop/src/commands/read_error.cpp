/*
 * Builds ReadError values for the argument readers. Each factory sets the kind and a detail text
 * with an empty field path. The detail names only the JSON kind received and the type expected. As
 * an error passes out through nested records, in_field adds each record's field name to the front
 * of the path. message then joins the path and the detail for display.
 */
#include "commands/read_error.hpp"

namespace quivra_desktop_lib::commands {

namespace {

// Every factory goes through here, so each error starts with an empty field path; only in_field
// fills it.
ReadError make(ReadError::Kind kind, std::string detail) {
  return ReadError{kind, std::move(detail), {}};
}

}  // namespace

std::string ReadError::message() const {
  if (field.empty()) return detail;
  return "field `" + field + "`: " + detail;
}

std::string_view json_kind(const support::ArgJson& value) {
  switch (value.type()) {
    case support::ArgJson::value_t::null:
      return "null";
    case support::ArgJson::value_t::boolean:
      return "boolean";
    case support::ArgJson::value_t::number_integer:
    // Signed and unsigned storage both read as "integer", so a message does not depend on how the
    // number was stored.
    case support::ArgJson::value_t::number_unsigned:
      return "integer";
    case support::ArgJson::value_t::number_float:
      return "floating point";
    case support::ArgJson::value_t::string:
      return "string";
    case support::ArgJson::value_t::array:
      return "sequence";
    case support::ArgJson::value_t::object:
      return "map";
    // Any storage type not listed above falls back to the generic word.
    default:
      return "value";
  }
}

ReadError invalid_type(const support::ArgJson& found, std::string_view expected) {
  return make(ReadError::Kind::invalid_type, "invalid type: " + std::string(json_kind(found)) +
                                                 ", expected " + std::string(expected));
}

ReadError invalid_value(const support::ArgJson& found, std::string_view expected) {
  return make(ReadError::Kind::invalid_value, "invalid value: " + std::string(json_kind(found)) +
                                                  ", expected " + std::string(expected));
}

ReadError invalid_length(std::size_t length, std::string_view expected) {
  return make(ReadError::Kind::invalid_length,
              "invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

// Example: accepted {"a", "b"} gives "unknown variant, expected one of `a`, `b`"; an empty span
// leaves the text ending after "one of ".
ReadError unknown_variant(std::span<const std::string_view> accepted) {
  std::string detail = "unknown variant, expected one of ";
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    if (i > 0) detail += ", ";
    detail += "`" + std::string(accepted[i]) + "`";
  }
  return make(ReadError::Kind::unknown_variant, std::move(detail));
}

ReadError missing_field(std::string_view field) {
  return make(ReadError::Kind::missing_field, "missing field `" + std::string(field) + "`");
}

ReadError duplicate_field(std::string_view field) {
  return make(ReadError::Kind::duplicate_field, "duplicate field `" + std::string(field) + "`");
}

// Called innermost first as the error unwinds. An error wrapped first in "durationMs" and then in
// "overlayNotifications" ends with the field "overlayNotifications.durationMs", because each later
// name is put in front.
ReadError in_field(ReadError error, std::string_view field) {
  error.field =
      error.field.empty() ? std::string(field) : std::string(field) + "." + std::move(error.field);
  return error;
}

}  // namespace quivra_desktop_lib::commands
