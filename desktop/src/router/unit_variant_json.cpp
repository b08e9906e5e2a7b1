/*
 * Reads a fieldless enumeration from JSON as either a bare name or a one-key object with a null
 * value, and returns the index of the name in the caller's list. Example: with the route action
 * names, "ocr_mask" and {"ocr_mask": null} both give 2.
 */
#include "router/unit_variant_json.hpp"

#include <algorithm>

namespace quivra_desktop_lib::router {

namespace {

std::expected<std::size_t, UnitVariantError> find_name(std::string_view name,
                                                       std::span<const std::string_view> names) {
  const auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end()) {
    return std::unexpected(
        UnitVariantError{UnitVariantError::Kind::unknown_variant, std::string(name), names});
  }
  return static_cast<std::size_t>(it - names.begin());
}

UnitVariantError invalid_type(const nlohmann::json& value,
                              std::span<const std::string_view> names) {
  return UnitVariantError{UnitVariantError::Kind::invalid_type, value.type_name(), names};
}

}  // namespace

std::expected<std::size_t, UnitVariantError> read_unit_variant(
    const nlohmann::json& value, std::span<const std::string_view> names) {
  // A string is looked up as is: there is no trimming or case folding, so "OCR_MASK" is an
  // unknown_variant.
  if (value.is_string()) return find_name(value.get_ref<const std::string&>(), names);
  // Numbers, arrays, {} and objects with two keys all end here; `found` holds the JSON type name,
  // such as "number" or "object".
  if (!value.is_object() || value.size() != 1) return std::unexpected(invalid_type(value, names));
  const auto member = value.begin();
  auto index = find_name(member.key(), names);
  // The key is checked before the value, so {"nope": 1} reports unknown_variant "nope", while
  // {"ocr_mask": 1} reports invalid_type "number".
  if (index && !member.value().is_null()) {
    return std::unexpected(invalid_type(member.value(), names));
  }
  return index;
}

}  // namespace quivra_desktop_lib::router
