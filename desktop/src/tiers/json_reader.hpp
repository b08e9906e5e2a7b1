#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Strict readers of the JSON replies of local servers (hostile input: any local process may hold
// a port). Records are read the way the servers' own serialisers write them: unknown keys are
// ignored; a known key given twice, a required key missing or a value of the wrong type makes the
// record unusable; a record may also come as an array of its field values in declaration order.
namespace quivra_desktop_lib::tiers {

// A whole JSON text, parsed, with the keys that were repeated inside each object remembered.
class ParsedJson {
 public:
  // Nothing unless `text` is exactly one JSON value with white space around it. Deeply nested
  // input is parsed and released without recursion. Never throws.
  [[nodiscard]] static std::optional<ParsedJson> parse(std::string_view text);

  ParsedJson(ParsedJson&&) noexcept = default;
  ParsedJson& operator=(ParsedJson&&) noexcept = default;
  ParsedJson(const ParsedJson&) = delete;
  ParsedJson& operator=(const ParsedJson&) = delete;
  // Wipes the strings of the tree: replies carry user text.
  ~ParsedJson();

  [[nodiscard]] const nlohmann::json& root() const noexcept { return root_; }
  // True when `key` appeared more than once in `object`.
  [[nodiscard]] bool repeated(const nlohmann::json& object, std::string_view key) const;

 private:
  ParsedJson() = default;
  friend class DuplicateAwareBuilder;

  nlohmann::json root_;
  std::set<std::pair<const nlohmann::json::object_t*, std::string>, std::less<>> repeated_;
};

// The fields of one record, found by name in an object or by position in an array.
class RecordFields {
 public:
  // `names` in declaration order; the first `required` of them must be present. Unusable when
  // `value` is neither an object nor an array, when a known key repeats, when a required field is
  // missing, or when an array holds more values than the record has fields.
  RecordFields(const ParsedJson& document, const nlohmann::json& value,
               std::initializer_list<std::string_view> names, std::size_t required);

  [[nodiscard]] bool usable() const noexcept { return usable_; }
  // The field's value, or null when absent.
  [[nodiscard]] const nlohmann::json* operator[](std::size_t index) const { return fields_[index]; }
  // Whether the record came as an object (only objects have keys such as "error").
  [[nodiscard]] bool is_object() const noexcept { return is_object_; }

 private:
  std::vector<const nlohmann::json*> fields_;
  bool usable_ = false;
  bool is_object_ = false;
};

// A JSON number read as an unsigned 64-bit integer: no sign, no fraction, no exponent, in range.
[[nodiscard]] std::optional<std::uint64_t> read_unsigned(const nlohmann::json& value);
// A JSON number read as a 32-bit float; beyond the float range it is the infinity of its sign.
[[nodiscard]] std::optional<float> read_float(const nlohmann::json& value);

}  // namespace quivra_desktop_lib::tiers
