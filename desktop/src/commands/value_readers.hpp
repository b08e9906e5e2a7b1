#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "commands/read_error.hpp"
#include "support/arg_json.hpp"

namespace quivra_desktop_lib::commands {

// Readers of single JSON values, with the error shapes of read_error.hpp. Strings are moved out of
// the tree, never copied, so user text stays in wiping memory.

[[nodiscard]] std::expected<bool, ReadError> read_bool(const support::ArgJson& value);
[[nodiscard]] std::expected<support::ArgString, ReadError> take_string(support::ArgJson& value);
// An integer from 0 to 65,535; a fraction or exponent is an invalid type, other integers an
// invalid value.
[[nodiscard]] std::expected<std::uint16_t, ReadError> read_u16(const support::ArgJson& value);
[[nodiscard]] std::expected<std::uint32_t, ReadError> read_u32(const support::ArgJson& value);
// An array whose every element is a string.
[[nodiscard]] std::expected<std::vector<support::ArgString>, ReadError> take_string_list(
    support::ArgJson& value);
// A fieldless enumeration: one of `names` as a string, or an object whose one key is one of
// `names` with a null value. Returns the name's index. `enum_name` appears in type errors.
[[nodiscard]] std::expected<std::size_t, ReadError> read_unit_variant(
    const support::ArgJson& value, std::span<const std::string_view> names,
    std::string_view enum_name);

}  // namespace quivra_desktop_lib::commands
