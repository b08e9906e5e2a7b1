#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

namespace quivra_desktop_lib::router {

// Why a JSON value was not one of a fieldless enumeration's names. Callers word the message; the
// record carries what they need for it.
struct UnitVariantError {
  enum class Kind : std::uint8_t {
    // Neither a string nor an object of one key, or a variant given a value other than null.
    invalid_type,
    // A string or single key that names no variant.
    unknown_variant,
  };
  Kind kind = Kind::invalid_type;
  // The unknown name, or the JSON type that was found instead of a name.
  std::string found;
  // Every accepted name, in declaration order.
  std::span<const std::string_view> expected;
};

// Reads a fieldless enumeration written as one of `names` or as an object whose one key is one of
// `names` and whose value is null. Returns the index of the name in `names`.
[[nodiscard]] std::expected<std::size_t, UnitVariantError> read_unit_variant(
    const nlohmann::json& value, std::span<const std::string_view> names);

}  // namespace quivra_desktop_lib::router
