/*
 * Tests read_audit_content, which takes the source text and a model's reply and reads the first
 * JSON object in the reply. Each listed entity becomes a span at every place its text occurs,
 * labelled with the given source and detector at priority 72. The result also carries an optional
 * reason and a sensitive_clause flag. A reply without a complete object, or with a known key of
 * the wrong type or given twice, gives no result at all.
 */
#include "tiers/audit_content.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quivra_desktop_lib::tiers {
namespace {

using Range = std::pair<std::size_t, std::size_t>;

// Spans are kind plus start and end byte offsets; reason stays empty when it is absent, null or
// blank.
struct Expected {
  std::vector<std::pair<std::string, Range>> spans;
  std::optional<std::string> reason;
  bool sensitive_clause = false;
};

// Builds E100 up to E(99 + count), one entity object each; for example, 2 gives
// {"entities":[{"text":"E100"},{"text":"E101"}]}.
std::string entities_json(int count) {
  std::string list;
  for (int i = 0; i < count; ++i) {
    list += (i > 0 ? "," : "") + std::string(R"({"text":"E)") + std::to_string(100 + i) + "\"}";
  }
  return R"({"entities":[)" + list + "]}";
}

// Each entity name is four bytes plus a space, so entity i sits at [5i, 5i + 4).
std::string text_with_entities(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "E" + std::to_string(100 + i) + " ";
  return text;
}

TEST(ReadAuditContent, ReadsTheFirstObjectAndFindsEveryOccurrence) {
  struct Case {
    const char* name;
    std::string text;
    std::string content;
    std::optional<Expected> expected;  // nothing: not a usable audit
  };
  // Its first word occurs at bytes [0, 4) and again at [15, 19), so one entity gives two spans.
  const std::string anna = "Anna Meier and Anna";
  // Missing kinds become PII. Entity text is trimmed and also found inside words, so the
  // three-letter entity matches at 0, 4 and 9, and a text listed twice yields its spans twice.
  // Two-byte texts, bracketed placeholders and statute or law kinds are dropped, and only the
  // first 24 entities count. Braces and escaped quotes inside strings do not end the object.
  const std::vector<Case> cases = {
      {"braces_and_escaped_quote_inside_strings", anna,
       R"(Sure {"reason":"a } b \" } c","entities":[{"text":"Anna","kind":"PERSON"}]} ok)",
       Expected{{{"PERSON", {0, 4}}, {"PERSON", {15, 19}}}, "a } b \" } c", false}},
      {"two_objects_give_the_first", anna,
       R"({"entities":[{"text":"Meier"}]} {"entities":[{"text":"Anna"}]})",
       Expected{{{"PII", {5, 10}}}, std::nullopt, false}},
      {"occurrences_inside_words_count", "Ann Anna Annabel",
       R"({"entities":[{"text":"Ann","kind":"ORG"}]})",
       Expected{{{"ORG", {0, 3}}, {"ORG", {4, 7}}, {"ORG", {9, 12}}}, std::nullopt, false}},
      {"an_entity_listed_twice_gives_its_spans_twice", anna,
       R"({"entities":[{"text":"Meier"},{"text":" Meier "}]})",
       Expected{{{"PII", {5, 10}}, {"PII", {5, 10}}}, std::nullopt, false}},
      {"short_placeholder_and_statute_entities_dropped", "ab [PERSON_1] Art. 8 BGE 4",
       R"({"entities":[{"text":"ab"},{"text":"[PERSON_1]"},)"
       R"({"text":"Art. 8","kind":"Legal Statute"},{"text":"BGE 4","kind":" LAW "}]})",
       Expected{{}, std::nullopt, false}},
      {"only_the_first_24_entities", text_with_entities(30), entities_json(30),
       [] {
         Expected e;
         // For i = 23 the last span is [115, 119); entities 24 to 29 give none.
         for (std::size_t i = 0; i < 24; ++i) e.spans.push_back({"PII", {i * 5, i * 5 + 4}});
         return e;
       }()},
      {"blank_reason_is_none_flag_kept", anna,
       R"({"entities":[],"sensitive_clause":true,"reason":"   "})",
       Expected{{}, std::nullopt, true}},
      {"null_reason_and_missing_entities", anna, R"({"reason":null})",
       Expected{{}, std::nullopt, false}},
      {"no_object", anna, "no braces here", std::nullopt},
      {"unclosed_object", anna, R"({"entities":[{"text":"Anna"}])", std::nullopt},
      {"entity_without_text", anna, R"({"entities":[{"kind":"PERSON"}]})", std::nullopt},
      {"sensitive_clause_as_text", anna, R"({"sensitive_clause":"yes"})", std::nullopt},
      {"reason_as_number", anna, R"({"reason":5})", std::nullopt},
      {"kind_null", anna, R"({"entities":[{"text":"Anna","kind":null}]})", std::nullopt},
      {"entities_null", anna, R"({"entities":null})", std::nullopt},
      {"repeated_known_key", anna, R"({"reason":"a","reason":"b"})", std::nullopt},
      {"braces_without_end", anna, std::string(262'144, '{'), std::nullopt},
      {"quotes_without_end", anna, "{" + std::string(262'144, '"'), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = read_audit_content(c.text, c.content, "T3 \u00B7 LFM3", "Local LLM (m)");
    // Presence must agree before the expected value is read.
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    if (!found) continue;
    std::vector<std::pair<std::string, Range>> spans;
    for (const auto& span : found->spans) {
      EXPECT_EQ(span.source(), "T3 \u00B7 LFM3");
      EXPECT_EQ(span.detector(), "Local LLM (m)");
      EXPECT_EQ(span.priority, 72);
      spans.push_back({std::string(span.kind()), {span.start, span.end}});
    }
    EXPECT_EQ(spans, c.expected->spans);
    EXPECT_EQ(found->reason, c.expected->reason);
    EXPECT_EQ(found->sensitive_clause, c.expected->sensitive_clause);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::tiers
