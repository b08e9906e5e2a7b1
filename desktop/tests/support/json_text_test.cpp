/*
 * Checks the JSON string helpers against nlohmann::json as a reference. append_json_escaped must
 * produce what the compact writer prints between the quotes, and must refuse bytes that are not
 * UTF-8. decode_json_string must accept exactly the strings a strict parse accepts, stop just past
 * the closing quote and yield the same text.
 */
#include "support/json_text.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quivra_desktop_lib::support {
namespace {

// Long enough that the runs read eight bytes at a time meet a special byte at every offset.
const std::string kRun = "Sehr geehrte Frau Keller";

TEST(JsonText, EscapesAsTheCompactWriterDoes) {
  std::string controls;
  for (char c = 0; c < 0x20; ++c) controls += c;
  std::vector<std::string> texts = {
      "",
      kRun,
      controls + "\x7F",
      "quote \" backslash \\ slash / done",
      "Gr\xC3\xBC"
      "ezi \xE2\x82\xAC \xF0\x9F\x98\x80 Z\xC3\xBCrich",
  };
  // Inserting each special at offsets 0 through 9 places it at every position within an 8-byte
  // read, and at positions in the next one.
  for (std::size_t at = 0; at <= 9; ++at) {
    for (const std::string special : {"\"", "\n", "\xC3\xBC"}) {
      texts.push_back(kRun.substr(0, at) + special + kRun.substr(at));
    }
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    // The "x" already present checks that the function appends rather than replaces.
    quivra_core::SecretString out("x");
    ASSERT_TRUE(append_json_escaped(text, out));
    // dump() wraps the text in quotes, which substr strips before the comparison.
    const std::string dumped = nlohmann::json(text).dump();
    EXPECT_EQ(out.view(), "x" + dumped.substr(1, dumped.size() - 2));
  }
}

TEST(JsonText, EscapingRefusesTextThatIsNotUtf8) {
  const std::vector<std::string> texts = {"\xFF", kRun + "\xC3", "\xC0\x80",
                                          kRun + "\xED\xA0\x80" + kRun, "\xF4\x90\x80\x80"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    quivra_core::SecretString out;
    EXPECT_FALSE(append_json_escaped(text, out));
  }
}

TEST(JsonText, DecodesWhatAStrictParserReadsAndRefusesTheRest) {
  struct Row {
    const char* name;
    std::string body;  // after the opening quote; the closing quote is followed by ",1"
    bool read;
  };
  const std::vector<Row> rows = {
      {"plain run", kRun + "\",1", true},
      {"empty", "\",1", true},
      {"short escapes", R"(\"\\\/\b\f\n\r\t",1)", true},
      {"unicode escapes", R"(\u0000\u00fc\u20AC\uFFFF",1)", true},
      {"surrogate pair", R"(a\ud83d\ude00b\uD83D\uDE00",1)", true},
      {"raw UTF-8", "Z\xC3\xBCrich \xF0\x9F\x98\x80\",1", true},
      {"escape after a long run", kRun + R"(\n)" + kRun + "\",1", true},
      {"raw control character", kRun + "\t\",1", false},
      {"unknown escape", R"(\x41",1)", false},
      {"short unicode escape", R"(\u12",1)", false},
      {"not hex", R"(\u12G4",1)", false},
      {"lone high surrogate", R"(\ud83d",1)", false},
      {"high surrogate then letter", R"(\ud83d\u0041",1)", false},
      {"high surrogate then short escape", R"(\ud83d\n",1)", false},
      {"lone low surrogate", R"(\ude00",1)", false},
      {"backslash at the end", R"(abc\)", false},
      {"unterminated", kRun, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string text = "\"" + row.body;
    WipingString out = "x";
    const auto end = decode_json_string(text, 1, out);
    // For rows without ",1", rfind gives npos and the whole text is parsed.
    const std::string string_alone = text.substr(0, text.rfind(",1"));
    const auto parsed = nlohmann::json::parse(string_alone, nullptr, false);
    ASSERT_EQ(end.has_value(), row.read);
    // Checks the table itself, so a wrong expectation fails here even if the decoder agrees with
    // it.
    ASSERT_EQ(!parsed.is_discarded(), row.read) << "the strict parser disagrees";
    if (!row.read) continue;
    // The returned index is just past the closing quote: the empty row's text is two quotes then
    // ",1", of size 4, so the index is 2.
    EXPECT_EQ(*end, text.size() - 2);
    EXPECT_EQ(std::string(out.data(), out.size()), "x" + parsed.get<std::string>());
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::support
