#include "commands/read_error.hpp"

#include <sstream>

namespace quivra_desktop_lib::commands {

namespace {

std::string float_text(double value) {
  std::ostringstream out;
  out.precision(17);
  out << value;
  return out.str();
}

ReadError make(ReadError::Kind kind, std::string message) {
  return ReadError{kind, std::move(message)};
}

}  // namespace

std::string describe_found(const ArgJson& value) {
  switch (value.type()) {
    case ArgJson::value_t::null:
      return "null";
    case ArgJson::value_t::boolean:
      return std::string("boolean ") + (value.get<bool>() ? "true" : "false");
    case ArgJson::value_t::number_integer:
      return "integer " + std::to_string(value.get<std::int64_t>());
    case ArgJson::value_t::number_unsigned:
      return "integer " + std::to_string(value.get<std::uint64_t>());
    case ArgJson::value_t::number_float:
      return "floating point " + float_text(value.get<double>());
    case ArgJson::value_t::string: {
      const auto& text = value.get_ref<const ArgString&>();
      return "string \"" + std::string(text.data(), text.size()) + "\"";
    }
    case ArgJson::value_t::array:
      return "sequence";
    case ArgJson::value_t::object:
      return "map";
    default:
      return "value";
  }
}

ReadError invalid_type(const ArgJson& found, std::string_view expected) {
  return make(ReadError::Kind::invalid_type,
              "invalid type: " + describe_found(found) + ", expected " + std::string(expected));
}

ReadError invalid_value(const ArgJson& found, std::string_view expected) {
  return make(ReadError::Kind::invalid_value,
              "invalid value: " + describe_found(found) + ", expected " + std::string(expected));
}

ReadError invalid_length(std::size_t length, std::string_view expected) {
  return make(ReadError::Kind::invalid_length,
              "invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

ReadError unknown_variant(std::string_view name, std::span<const std::string_view> accepted) {
  std::string message = "unknown variant `" + std::string(name) + "`, expected one of ";
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    if (i > 0) message += ", ";
    message += "`" + std::string(accepted[i]) + "`";
  }
  return make(ReadError::Kind::unknown_variant, std::move(message));
}

ReadError missing_field(std::string_view field) {
  return make(ReadError::Kind::missing_field, "missing field `" + std::string(field) + "`");
}

ReadError duplicate_field(std::string_view field) {
  return make(ReadError::Kind::duplicate_field, "duplicate field `" + std::string(field) + "`");
}

}  // namespace quivra_desktop_lib::commands
