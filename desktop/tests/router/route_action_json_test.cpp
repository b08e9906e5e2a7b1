/*
 * Tests read_route_action on parsed JSON: a bare variant name, or an object with exactly one key
 * whose value is null, is read, and anything else is refused with an error whose kind tells an
 * unknown name from a wrong shape. A second test writes each action through ordered_json and reads
 * its dump back.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "router/route_action.hpp"

namespace quivra_desktop_lib::router {
namespace {

using Kind = UnitVariantError::Kind;

struct ReadRow {
  const char* name;
  const char* json;
  std::optional<RouteAction> expected;
  // Rows refused for a wrong shape keep this default; only rows naming an unknown variant set
  // unknown_variant.
  Kind error_kind = Kind::invalid_type;
};

TEST(RouteActionJson, ReadsANameOrASingleKeyWithNull) {
  const std::vector<ReadRow> rows = {
      {"a name", R"("ocr_mask")", RouteAction::ocr_mask},
      {"a single key with null", R"({"fail_closed":null})", RouteAction::fail_closed},
      {"names are case-sensitive", R"("FAIL_CLOSED")", std::nullopt, Kind::unknown_variant},
      {"an unknown key", R"({"block":null})", std::nullopt, Kind::unknown_variant},
      {"two keys", R"({"passthrough":null,"ocr_mask":null})", std::nullopt},
      {"no key", R"({})", std::nullopt},
      {"a key with a value", R"({"passthrough":1})", std::nullopt},
      {"a key with an empty object", R"({"passthrough":{}})", std::nullopt},
      {"a number", "3", std::nullopt},
      {"null", "null", std::nullopt},
      {"an array holding a name", R"(["passthrough"])", std::nullopt},
  };
  for (const ReadRow& row : rows) {
    SCOPED_TRACE(row.name);
    const auto result = read_route_action(nlohmann::json::parse(row.json));
    if (row.expected) {
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(*result, *row.expected);
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().kind, row.error_kind);
      // Every refusal lists four expected names, as many as the actions written back in the next
      // test.
      EXPECT_EQ(result.error().expected.size(), 4u);
    }
  }
}

TEST(RouteActionJson, WrittenNamesReadBack) {
  for (const auto action : {RouteAction::passthrough, RouteAction::pseudonymise,
                            RouteAction::ocr_mask, RouteAction::fail_closed}) {
    // Written through ordered_json, then dumped and parsed as plain json before it is read.
    const nlohmann::ordered_json written = action;
    SCOPED_TRACE(written.dump());
    EXPECT_EQ(read_route_action(nlohmann::json::parse(written.dump())), action);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::router
