#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "support/wiping_allocator.hpp"

namespace quivra_desktop_lib::support {

// The JSON tree of command arguments and companion-socket requests. Every string, key and node
// lives in wiping memory, because arguments carry user text. Objects keep their members sorted by
// key (readers visit them in ascending byte order).
using ArgJson = nlohmann::basic_json<std::map, std::vector, support::WipingString, bool,
                                     std::int64_t, std::uint64_t, double, support::WipingAllocator>;
using ArgString = support::WipingString;

// Why a text was not one JSON value. Never carries any of the text itself.
struct ArgParseError {
  enum class Kind : std::uint8_t {
    syntax,         // not JSON, or text after the value
    duplicate_key,  // an object names a key twice (only when duplicates are refused)
  };
  Kind kind = Kind::syntax;
  std::size_t byte = 0;  // where a syntax error was found
};

enum class DuplicateKeys : std::uint8_t {
  keep_last,  // as the command bridge reads arguments: the last value wins
  refuse,     // as the companion socket reads requests
};

// Reads exactly one JSON value from `text` (white space around it allowed). Nesting depth is not
// limited by the call stack. Returns the tree, or where and why reading failed.
[[nodiscard]] std::expected<ArgJson, ArgParseError> parse_arg_json(std::string_view text,
                                                                   DuplicateKeys duplicates);

// A short description of a parse failure for error replies: kind and position, never text.
[[nodiscard]] std::string describe(const ArgParseError& error);

}  // namespace quivra_desktop_lib::support
