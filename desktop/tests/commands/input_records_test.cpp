/*
 * Tests the readers that turn parsed JSON command arguments into a ShieldSettingsInput, an
 * AddRuleInput or a single enumeration value. Each table row pairs a JSON text with either success
 * or an expected Failure. A failure is matched by its exact ReadError kind and by fixed fragments
 * of its message, not by the whole text. The rows cover the object form and the fixed-length array
 * form of each record, type and range errors, which error wins when several are present, and
 * values that are carried through without being normalised.
 */
#include "commands/input_records.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quivra_desktop_lib::commands {
namespace {

using Kind = ReadError::Kind;

// Parses with duplicate keys resolved to the last value. If the text is not valid JSON, the
// current test is marked failed but not stopped, and a default ArgJson comes back so the rest of
// the row still runs.
support::ArgJson parse(const std::string& text) {
  auto parsed = support::parse_arg_json(text, support::DuplicateKeys::keep_last);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? std::move(*parsed) : support::ArgJson();
}

// A failing read: its kind and fixed fragments of its message.
struct Failure {
  // The ReadError kind the read must report exactly.
  Kind kind;
  // Substrings that must each appear somewhere in the error message. Listing only the stable parts
  // keeps rows readable and lets one row check several places in the message, as the long-array
  // row does.
  std::vector<std::string> fragments;
};

// The kind check prints the full message when it fails. Each fragment is searched for on its own,
// so fragments may appear in any order and may overlap.
void expect_failure(const ReadError& error, const Failure& failure) {
  EXPECT_EQ(error.kind, failure.kind) << error.message();
  for (const auto& fragment : failure.fragments) {
    EXPECT_NE(error.message().find(fragment), std::string::npos)
        << "'" << fragment << "' not in: " << error.message();
  }
}

// Unknown keys such as a capitalised one are skipped without error, and explicit nulls leave a
// field absent. A port must be a JSON integer from 0 to 65535: 65536 and -1 give invalid_value,
// while 8192.5, 1e3 and even 8192.0 give invalid_type, because a number written with a fraction or
// an exponent is not read as an integer. In the key-order row, the reported error is the one for
// autoRehydrateOnCopy even though tier2Port comes first in the text. The array form must have
// exactly 14 elements.
TEST(ShieldSettingsInput, ReadsGivenFieldsAndRefusesBadOnes) {
  struct Row {
    const char* name;
    std::string json;
    std::optional<Failure> failure;
  };
  const std::vector<Row> rows = {
      {"empty object gives nothing", "{}", std::nullopt},
      {"capitalised key skipped", R"({"PolicyMode":"x","shieldArmed":true})", std::nullopt},
      {"nulls give nothing", R"({"tier3OllamaModel":null,"operatingMode":null})", std::nullopt},
      {"port 80 is read", R"({"tier2Port":80})", std::nullopt},
      {"port too large", R"({"tier2Port":65536})",
       Failure{Kind::invalid_value, {"field `tier2Port`: invalid value: integer, expected u16"}}},
      {"negative port", R"({"tier2Port":-1})",
       Failure{Kind::invalid_value, {"invalid value: integer, expected u16"}}},
      {"fractional port", R"({"tier2Port":8192.5})", Failure{Kind::invalid_type, {"u16"}}},
      {"exponent port", R"({"tier2Port":1e3})", Failure{Kind::invalid_type, {"u16"}}},
      {"port with zero fraction", R"({"tier2Port":8192.0})", Failure{Kind::invalid_type, {"u16"}}},
      {"members read in key order", R"({"tier2Port":65536,"autoRehydrateOnCopy":"x"})",
       Failure{Kind::invalid_type,
               {"field `autoRehydrateOnCopy`: invalid type: string, expected a boolean"}}},
      {"string flag", R"({"shieldArmed":"true"})", Failure{Kind::invalid_type, {"a boolean"}}},
      {"number in gazetteer", R"({"gazetteer":["a",1]})",
       Failure{Kind::invalid_type,
               {"field `gazetteer`: invalid type: integer, expected a string"}}},
      {"unknown mode", R"({"operatingMode":"turbo"})",
       Failure{Kind::unknown_variant,
               {"field `operatingMode`: unknown variant, expected one of `shortcut`, "
                "`clipboard_manager`, `kel_companion`"}}},
      {"patch of wrong length", R"({"overlayNotifications":[true,3000]})",
       Failure{Kind::invalid_length, {"invalid length 2"}}},
      {"patch with string duration", R"({"overlayNotifications":{"durationMs":"5"}})",
       Failure{Kind::invalid_type,
               {"field `overlayNotifications.durationMs`: invalid type: string, expected u32"}}},
      {"string value", R"("x")", Failure{Kind::invalid_type, {"struct ShieldSettingsInput"}}},
      {"null value", "null", Failure{Kind::invalid_type, {"struct ShieldSettingsInput"}}},
      {"short array", "[null,null]",
       Failure{Kind::invalid_length, {"struct ShieldSettingsInput with 14 elements"}}},
      {"long array", "[null,null,null,null,null,null,null,null,null,null,null,null,null,null,1]",
       Failure{Kind::invalid_length, {"invalid length 15", "fewer elements in array"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    support::ArgJson json = parse(row.json);
    const auto read = read_shield_settings_input(json);
    // Success must match the row exactly. ASSERT leaves the whole test on a mismatch, so later
    // rows are not run, and the error text is printed to show why.
    ASSERT_EQ(read.has_value(), !row.failure.has_value()) << (read ? "" : read.error().message());
    // error() is only read when the row expects a failure, and by this point the assertion above
    // has proved the read failed.
    if (row.failure) expect_failure(read.error(), *row.failure);
  }
}

// Nothing is trimmed, lower-cased or checked against a list here. policyMode keeps its blanks, an
// empty model name stays empty, an empty gazetteer is present rather than absent, and "nowhere" is
// kept as a position. operatingMode is accepted in its single-key-with-null form.
TEST(ShieldSettingsInput, CarriesValuesAsTheyCame) {
  support::ArgJson json = parse(R"({"operatingMode":{"kel_companion":null},"policyMode":"  Strict ",
    "tier3OllamaModel":"","tier2Port":80,"gazetteer":[],"shieldArmed":false,
    "overlayNotifications":[null,500,"nowhere",null,"both"]})");
  // overlayNotifications is given as a 5-element array: null leaves enabled absent, 500 becomes
  // durationMs, and the last element "both" becomes delivery_mode. tier3_backend is absent because
  // no key was given for it.
  const auto read = read_shield_settings_input(json);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(read->operating_mode, state::OperatingMode::kel_companion);
  EXPECT_EQ(read->policy_mode, "  Strict ");
  EXPECT_EQ(read->tier3_ollama_model, "");
  EXPECT_EQ(read->tier2_port, 80);
  ASSERT_TRUE(read->gazetteer.has_value());
  EXPECT_TRUE(read->gazetteer->empty());
  EXPECT_EQ(read->shield_armed, false);
  EXPECT_FALSE(read->tier3_backend.has_value());
  ASSERT_TRUE(read->overlay_notifications.has_value());
  EXPECT_FALSE(read->overlay_notifications->enabled.has_value());
  EXPECT_EQ(read->overlay_notifications->duration_ms, 500u);
  EXPECT_EQ(read->overlay_notifications->position, "nowhere");
  EXPECT_EQ(read->overlay_notifications->delivery_mode, "both");

  // All 14 positions are filled: index 12 is tier2Port (9000) and index 13 is the gazetteer
  // (["Acme"]).
  support::ArgJson full = parse(R"(["shortcut",true,false,true,"fail_closed",true,{"enabled":false},
    false,true,false,"ollama","m",9000,["Acme"]])");
  const auto array_form = read_shield_settings_input(full);
  ASSERT_TRUE(array_form.has_value()) << array_form.error().message();
  EXPECT_EQ(array_form->tier2_port, 9000);
  ASSERT_EQ(array_form->gazetteer->size(), 1u);
  EXPECT_EQ(array_form->gazetteer->front(), "Acme");
}

// Extra keys such as "x" are ignored, and platform may be missing or null. When both label and
// action are missing, the error names `label`, so label is checked first. When action appears
// first in the text with an unknown name, its unknown_variant error wins over the null label. In
// the two-element array, the type error on pattern is reported before the length error. The array
// form must have exactly 4 elements.
TEST(AddRuleInput, ReadsRequiredFieldsInOrder) {
  struct Row {
    const char* name;
    std::string json;
    std::optional<Failure> failure;
  };
  const std::vector<Row> rows = {
      {"object", R"({"label":"L","pattern":"p.q","action":"fail_closed","x":1})", std::nullopt},
      {"array with null platform", R"(["L","p.q",null,"fail_closed"])", std::nullopt},
      {"no action", R"({"label":"L","pattern":"p"})", Failure{Kind::missing_field, {"`action`"}}},
      {"no label either", R"({"pattern":"p"})", Failure{Kind::missing_field, {"`label`"}}},
      {"null label", R"({"label":null,"pattern":"p","action":"passthrough"})",
       Failure{Kind::invalid_type, {"field `label`: invalid type: null, expected a string"}}},
      {"unknown action before null label", R"({"action":"block","label":null})",
       Failure{Kind::unknown_variant,
               {"field `action`: unknown variant, expected one of `passthrough`, `pseudonymise`, "
                "`ocr_mask`, `fail_closed`"}}},
      {"element type before length", R"(["x",5])",
       Failure{Kind::invalid_type, {"field `pattern`: invalid type: integer"}}},
      {"three elements", R"(["L","p",null])",
       Failure{Kind::invalid_length, {"invalid length 3", "struct AddRuleInput with 4 elements"}}},
      {"five elements", R"(["L","p",null,"fail_closed",1])",
       Failure{Kind::invalid_length, {"invalid length 5", "fewer elements in array"}}},
      {"string", R"("L")", Failure{Kind::invalid_type, {"struct AddRuleInput"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    support::ArgJson json = parse(row.json);
    const auto read = read_add_rule_input(json);
    ASSERT_EQ(read.has_value(), !row.failure.has_value()) << (read ? "" : read.error().message());
    if (row.failure) {
      expect_failure(read.error(), *row.failure);
    } else {
      // Every success row uses label "L" and action fail_closed and gives no platform, so the same
      // three checks fit both the object row and the array row.
      EXPECT_EQ(read->label, "L");
      EXPECT_EQ(read->action, router::RouteAction::fail_closed);
      EXPECT_FALSE(read->platform.has_value());
    }
  }
}

// A value is accepted either as the exact variant name or as an object with exactly one key that
// names a variant and holds null. Matching is case-sensitive. Two keys, zero keys, a non-null
// value, a number, null and an array are all refused with an empty optional.
TEST(EnumerationReaders, TakeANameOrASingleKeyWithNull) {
  struct Row {
    const char* json;
    std::optional<router::RouteAction> expected;
  };
  const std::vector<Row> rows = {
      {R"("ocr_mask")", router::RouteAction::ocr_mask},
      {R"({"fail_closed":null})", router::RouteAction::fail_closed},
      {R"("FAIL_CLOSED")", std::nullopt},
      {R"({"block":null})", std::nullopt},
      {R"({"passthrough":null,"ocr_mask":null})", std::nullopt},
      {R"({})", std::nullopt},
      {R"({"passthrough":1})", std::nullopt},
      {R"({"passthrough":{}})", std::nullopt},
      {"3", std::nullopt},
      {"null", std::nullopt},
      {R"(["passthrough"])", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.json);
    const auto read = read_route_action(parse(row.json));
    ASSERT_EQ(read.has_value(), row.expected.has_value());
    if (row.expected) {
      EXPECT_EQ(*read, *row.expected);
    }
  }
  // read_operating_mode follows the same two forms: a false value instead of null, or a
  // capitalised name, gives no value.
  EXPECT_EQ(read_operating_mode(parse(R"({"shortcut":null})")), state::OperatingMode::shortcut);
  EXPECT_FALSE(read_operating_mode(parse(R"({"shortcut":false})")).has_value());
  EXPECT_FALSE(read_operating_mode(parse(R"("Shortcut")")).has_value());
}

}  // namespace
}  // namespace quivra_desktop_lib::commands
