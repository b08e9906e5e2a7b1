/*
 * Reads single JSON argument values into typed results, turning each failure into a `ReadError` of
 * one of three shapes: invalid type, invalid value or unknown variant. The unsigned readers share
 * one template that range-checks against the target width. The string takers move text out of the
 * JSON tree, so a successful take leaves moved-from strings behind in the input. Unit-variant
 * reading accepts either a bare name or a one-key object and maps the name to its index in the
 * caller's table.
 */
#include "commands/value_readers.hpp"

#include <algorithm>
#include <limits>
#include <string>

namespace quivra_desktop_lib::commands {

namespace {

// For a u16, 70000 is unsigned but too large (invalid value), -1 is stored as a signed integer
// (invalid value), and 1.5 or "7" are invalid types.
template <typename Unsigned>
std::expected<Unsigned, ReadError> read_unsigned(const support::ArgJson& value,
                                                 std::string_view expected) {
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > std::numeric_limits<Unsigned>::max()) {
      return std::unexpected(invalid_value(value, expected));
    }
    return static_cast<Unsigned>(value.get<std::uint64_t>());
  }
  // The parser stores only negative integers as signed.
  if (value.is_number_integer()) return std::unexpected(invalid_value(value, expected));
  return std::unexpected(invalid_type(value, expected));
}

std::expected<std::size_t, ReadError> index_of(std::string_view name,
                                               std::span<const std::string_view> names) {
  // This is a linear search where the first match wins, so if `names` holds a duplicate, the lower
  // index is returned.
  const auto it = std::find(names.begin(), names.end(), name);
  // The error is built from the accepted names only; the rejected name is not passed in.
  if (it == names.end()) return std::unexpected(unknown_variant(names));
  return static_cast<std::size_t>(it - names.begin());
}

// A non-owning view of the string's bytes, valid only while the JSON value is left unchanged.
std::string_view arg_view(const support::ArgString& text) {
  return {text.data(), text.size()};
}

}  // namespace

std::expected<bool, ReadError> read_bool(const support::ArgJson& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

std::expected<support::ArgString, ReadError> take_string(support::ArgJson& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return std::move(value.get_ref<support::ArgString&>());
}

std::expected<std::uint16_t, ReadError> read_u16(const support::ArgJson& value) {
  return read_unsigned<std::uint16_t>(value, "u16");
}

std::expected<std::uint32_t, ReadError> read_u32(const support::ArgJson& value) {
  return read_unsigned<std::uint32_t>(value, "u32");
}

std::expected<std::vector<support::ArgString>, ReadError> take_string_list(
    support::ArgJson& value) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<support::ArgString> items;
  // One slot is reserved per element. The first non-string element aborts with its error, and
  // elements before it have already been moved out of the array.
  items.reserve(value.size());
  for (support::ArgJson& element : value) {
    auto item = take_string(element);
    if (!item) return std::unexpected(std::move(item.error()));
    items.push_back(std::move(*item));
  }
  return items;
}

std::expected<std::size_t, ReadError> read_unit_variant(const support::ArgJson& value,
                                                        std::span<const std::string_view> names,
                                                        std::string_view enum_name) {
  // The plain form, as in "Foo", resolves directly to the name's index.
  if (value.is_string())
    return index_of(arg_view(value.get_ref<const support::ArgString&>()), names);
  const std::string expected = "enum " + std::string(enum_name);
  if (!value.is_object()) return std::unexpected(invalid_type(value, expected));
  // Both {} and an object with two keys are rejected as invalid values, not type errors.
  if (value.size() != 1) return std::unexpected(invalid_value(value, "map with a single key"));
  const auto member = value.begin();
  auto index = index_of(arg_view(member.key()), names);
  // The key is checked first, so an unknown key reports unknown_variant even when its value is not
  // null. A known key with a non-null value, as in {"A":1}, reports an invalid type on that value.
  if (index && !member.value().is_null()) {
    return std::unexpected(invalid_type(member.value(), "unit variant"));
  }
  return index;
}

}  // namespace quivra_desktop_lib::commands
