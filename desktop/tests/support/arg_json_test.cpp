/*
 * Tests parse_arg_json: duplicate keys in its two modes, syntax errors that report a byte position
 * without echoing the input, very deep nesting, and decoding of string escapes.
 */
#include "support/arg_json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quivra_desktop_lib::support {
namespace {

TEST(ArgJson, DuplicateKeysKeepTheLastValueOrAreRefused) {
  const std::string text = R"({"a":{"k":1,"k":2},"b":3})";
  const auto kept = parse_arg_json(text, DuplicateKeys::keep_last);
  ASSERT_TRUE(kept.has_value());
  // With keep_last, the second k replaces the first inside the nested object.
  EXPECT_EQ(kept->dump(), R"({"a":{"k":2},"b":3})");

  const auto refused = parse_arg_json(text, DuplicateKeys::refuse);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, ArgParseError::Kind::duplicate_key);
  // The same key in different objects is no duplicate.
  EXPECT_TRUE(parse_arg_json(R"({"k":{"k":1},"j":{"k":2}})", DuplicateKeys::refuse).has_value());
}

TEST(ArgJson, SyntaxErrorsGivePositionWithoutText) {
  struct Row {
    const char* name;
    std::string text;
  };
  const std::vector<Row> rows = {
      {"trailing text", R"({"cmd":"secret-value"} tail)"},
      {"unclosed string", R"({"cmd":"secret-value)"},
      {"empty", ""},
      {"bad literal", R"({"secret-value":tru})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both duplicate-key modes must report the same syntax error kind.
    for (const auto duplicates : {DuplicateKeys::keep_last, DuplicateKeys::refuse}) {
      const auto parsed = parse_arg_json(row.text, duplicates);
      ASSERT_FALSE(parsed.has_value());
      EXPECT_EQ(parsed.error().kind, ArgParseError::Kind::syntax);
      const std::string message = describe(parsed.error());
      // Every input holds the word secret, so finding it in the message would mean input text had
      // reached the error.
      EXPECT_EQ(message.find("secret"), std::string::npos) << message;
      EXPECT_NE(message.find("at byte"), std::string::npos);
    }
  }
}

TEST(ArgJson, DeepNestingNeedsNoDeepStack) {
  // Nesting 100,000 levels deep, first of arrays and then of single-key objects, must still parse.
  const std::size_t depth = 100'000;
  const std::string arrays = std::string(depth, '[') + std::string(depth, ']');
  EXPECT_TRUE(parse_arg_json(arrays, DuplicateKeys::refuse).has_value());
  std::string objects;
  // Each step opens an object under key a; the innermost value is 1, followed by all the closing
  // braces.
  for (std::size_t i = 0; i < depth; ++i) objects += R"({"a":)";
  objects += "1" + std::string(depth, '}');
  EXPECT_TRUE(parse_arg_json(objects, DuplicateKeys::refuse).has_value());
}

TEST(ArgJson, StringsAreDecodedIntoTheTree) {
  const auto parsed = parse_arg_json(R"({"t":"Gr\u00fcezi \"x\""})", DuplicateKeys::keep_last);
  ASSERT_TRUE(parsed.has_value());
  const auto& text = parsed->at("t").get_ref<const ArgString&>();
  EXPECT_EQ(std::string(text.data(), text.size()),
            "Gr\xC3\xBC"
            "ezi \"x\"");
}

}  // namespace
}  // namespace quivra_desktop_lib::support
