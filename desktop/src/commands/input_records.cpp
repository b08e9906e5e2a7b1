/*
 * Reads the structured command arguments (the overlay patch, the shield settings, and a new
 * destination rule) from a JSON argument value. Each record is described by a RecordShape: a
 * field-name table, a reader switch by field index, and the required indices. read_record walks
 * either an object by key or an array by position, fills a default-constructed record, and wraps
 * the first failure with the field's name. The enumeration readers map a unit-variant name to its
 * table position and cast that position to the enum.
 */
#include "commands/input_records.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "commands/value_readers.hpp"

namespace quivra_desktop_lib::commands {

namespace {

using FieldResult = std::expected<void, ReadError>;

// The shape of a record: its name in messages, its fields in order, how one field is read, and
// which fields must be present (in the order they are tested).
template <typename Record>
struct RecordShape {
  // Type name used in invalid-type and array-length messages, such as "struct AddRuleInput".
  std::string_view name;
  std::span<const std::string_view> fields;
  // Switch from a field's index in `fields` to the reader that fills the matching member.
  FieldResult (*read_field)(std::size_t index, support::ArgJson& value, Record& record);
  // Indices into `fields` that must appear; this is empty for the patch and settings records.
  std::span<const std::size_t> required;
};

// With ("struct AddRuleInput", 4) this yields "struct AddRuleInput with 4 elements".
std::string with_elements(std::string_view name, std::size_t count) {
  return std::string(name) + " with " + std::to_string(count) + " elements";
}

template <typename Record>
std::expected<Record, ReadError> read_record(support::ArgJson& value,
                                             const RecordShape<Record>& shape) {
  // Default-constructed, so fields that are never read keep their defaults, such as empty
  // optionals.
  Record record;
  if (value.is_object()) {
    // Records which field indices were read successfully in object form, for the required check
    // that follows.
    std::vector<bool> seen(shape.fields.size(), false);
    for (auto member = value.begin(); member != value.end(); ++member) {
      const std::string_view key(member.key().data(), member.key().size());
      const auto field = std::find(shape.fields.begin(), shape.fields.end(), key);
      // Keys not in the field table are skipped without error.
      if (field == shape.fields.end()) continue;
      const auto index = static_cast<std::size_t>(field - shape.fields.begin());
      if (auto read = shape.read_field(index, member.value(), record); !read) {
        return std::unexpected(in_field(std::move(read.error()), *field));
      }
      // A null optional field still counts as seen, because read_optional succeeds without setting
      // it.
      seen[index] = true;
    }
    // Required fields are tested in `required` order, so a rule object lacking label, pattern and
    // action fails naming label.
    for (const std::size_t index : shape.required) {
      if (!seen[index]) return std::unexpected(missing_field(shape.fields[index]));
    }
    return record;
  }
  if (value.is_array()) {
    for (std::size_t index = 0; index < shape.fields.size(); ++index) {
      // Array form needs every position, optional ones included (null for not given). For
      // AddRuleInput with 2 elements, indices 0 and 1 are read, then index 2 equals the size and
      // the error is invalid_length(2, "struct AddRuleInput with 4 elements").
      if (index == value.size()) {
        return std::unexpected(
            invalid_length(value.size(), with_elements(shape.name, shape.fields.size())));
      }
      if (auto read = shape.read_field(index, value[index], record); !read) {
        return std::unexpected(in_field(std::move(read.error()), shape.fields[index]));
      }
    }
    // Extra elements are rejected only after every field has been read: 5 elements for
    // AddRuleInput read four fields, then fail with invalid_length(5, "fewer elements in array").
    if (value.size() > shape.fields.size()) {
      return std::unexpected(invalid_length(value.size(), "fewer elements in array"));
    }
    return record;
  }
  // Any other value, such as a string, number, bool or null, is an invalid type reported against
  // shape.name.
  return std::unexpected(invalid_type(value, shape.name));
}

// Reads an optional field: null leaves it unset.
template <typename T, typename Reader>
FieldResult read_optional(support::ArgJson& value, std::optional<T>& field, Reader reader) {
  // Null succeeds without touching the field, so it stays unset.
  if (value.is_null()) return {};
  auto read = reader(value);
  if (!read) return std::unexpected(std::move(read.error()));
  field = std::move(*read);
  return {};
}

// Setting names and backends are not user text; they leave wiping memory as plain strings.
std::expected<std::string, ReadError> read_plain_string(support::ArgJson& value) {
  // Copies the taken text into an ordinary std::string.
  auto text = take_string(value);
  if (!text) return std::unexpected(std::move(text.error()));
  return std::string(text->data(), text->size());
}

// Order matters: a name's index is its case in read_patch_field and its position in array form.
constexpr std::array<std::string_view, 5> kPatchFields = {"enabled", "durationMs", "position",
                                                          "style", "deliveryMode"};

FieldResult read_patch_field(std::size_t index, support::ArgJson& value,
                             OverlayNotificationPatch& patch) {
  switch (index) {
    case 0:
      return read_optional(value, patch.enabled, read_bool);
    case 1:
      return read_optional(value, patch.duration_ms, read_u32);
    case 2:
      return read_optional(value, patch.position, read_plain_string);
    case 3:
      return read_optional(value, patch.style, read_plain_string);
    // The default case handles index 4 (deliveryMode); read_record only passes indices found in
    // kPatchFields.
    default:
      return read_optional(value, patch.delivery_mode, read_plain_string);
  }
}

// No field is required, so an empty object yields a patch that leaves every setting alone.
constexpr RecordShape<OverlayNotificationPatch> kPatchShape{
    "struct OverlayNotificationPatch", kPatchFields, read_patch_field, {}};

// Positions match the cases of read_settings_field and the element order of the array form.
constexpr std::array<std::string_view, 14> kSettingsFields = {"operatingMode",
                                                              "autoScrubForExternalAi",
                                                              "autoRehydrateOnCopy",
                                                              "shieldArmed",
                                                              "policyMode",
                                                              "enableGeneralise",
                                                              "overlayNotifications",
                                                              "tier1PrimeEnabled",
                                                              "tier2GlinerEnabled",
                                                              "tier3LlmEnabled",
                                                              "tier3Backend",
                                                              "tier3OllamaModel",
                                                              "tier2Port",
                                                              "gazetteer"};

FieldResult read_settings_field(std::size_t index, support::ArgJson& value,
                                ShieldSettingsInput& input) {
  switch (index) {
    case 0:
      return read_optional(value, input.operating_mode, read_operating_mode);
    case 1:
      return read_optional(value, input.auto_scrub_for_external_ai, read_bool);
    case 2:
      return read_optional(value, input.auto_rehydrate_on_copy, read_bool);
    case 3:
      return read_optional(value, input.shield_armed, read_bool);
    case 4:
      return read_optional(value, input.policy_mode, read_plain_string);
    case 5:
      return read_optional(value, input.enable_generalise, read_bool);
    case 6:
      // The nested patch follows the same object-or-array rules, and its error is wrapped again
      // with overlayNotifications.
      return read_optional(value, input.overlay_notifications, read_overlay_notification_patch);
    case 7:
      return read_optional(value, input.tier1_prime_enabled, read_bool);
    case 8:
      return read_optional(value, input.tier2_gliner_enabled, read_bool);
    case 9:
      return read_optional(value, input.tier3_llm_enabled, read_bool);
    case 10:
      return read_optional(value, input.tier3_backend, read_plain_string);
    case 11:
      return read_optional(value, input.tier3_ollama_model, read_plain_string);
    case 12:
      return read_optional(value, input.tier2_port, read_u16);
    default:
      // Gazetteer terms stay as the list of ArgString that take_string_list returns, unlike the
      // plain-string fields.
      return read_optional(value, input.gazetteer, take_string_list);
  }
}

constexpr RecordShape<ShieldSettingsInput> kSettingsShape{
    "struct ShieldSettingsInput", kSettingsFields, read_settings_field, {}};

constexpr std::array<std::string_view, 4> kRuleFields = {"label", "pattern", "platform", "action"};
// Indices of label, pattern and action; platform (index 2) may be absent.
constexpr std::array<std::size_t, 3> kRuleRequired = {0, 1, 3};

template <typename T, typename Reader>
FieldResult read_required(support::ArgJson& value, T& field, Reader reader) {
  auto read = reader(value);
  if (!read) return std::unexpected(std::move(read.error()));
  field = std::move(*read);
  return {};
}

FieldResult read_rule_field(std::size_t index, support::ArgJson& value, AddRuleInput& input) {
  switch (index) {
    case 0:
      return read_required(value, input.label, read_plain_string);
    case 1:
      return read_required(value, input.pattern, read_plain_string);
    case 2:
      return read_optional(value, input.platform, read_plain_string);
    // Index 3 (action). Because action is required, every successful read sets it, so the member's
    // default is never what a successful read returns.
    default:
      return read_required(value, input.action, read_route_action);
  }
}

constexpr RecordShape<AddRuleInput> kRuleShape{"struct AddRuleInput", kRuleFields, read_rule_field,
                                               kRuleRequired};

}  // namespace

std::expected<OverlayNotificationPatch, ReadError> read_overlay_notification_patch(
    support::ArgJson& value) {
  return read_record(value, kPatchShape);
}

std::expected<ShieldSettingsInput, ReadError> read_shield_settings_input(support::ArgJson& value) {
  return read_record(value, kSettingsShape);
}

std::expected<AddRuleInput, ReadError> read_add_rule_input(support::ArgJson& value) {
  return read_record(value, kRuleShape);
}

// read_unit_variant gives the name's position in kRouteActionNames; the cast is right only while
// that table lists the names in the enumerators' declared order.
std::expected<router::RouteAction, ReadError> read_route_action(const support::ArgJson& value) {
  auto index = read_unit_variant(value, router::kRouteActionNames, "RouteAction");
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<router::RouteAction>(*index);
}

// The same scheme over kOperatingModeNames, which must follow OperatingMode's declared order.
std::expected<state::OperatingMode, ReadError> read_operating_mode(const support::ArgJson& value) {
  auto index = read_unit_variant(value, state::kOperatingModeNames, "OperatingMode");
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<state::OperatingMode>(*index);
}

}  // namespace quivra_desktop_lib::commands
