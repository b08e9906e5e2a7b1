/*
 * Checks three readers of a request line against each other: the full parser
 * read_socket_request_tree, the quick reader read_plain_socket_request, and read_socket_request.
 * Each row gives the parser's expected reading and whether the quick reader takes the line. When
 * the quick reader does take a line, its reading must equal the parser's. read_socket_request must
 * match the parser even when the line is padded with spaces.
 */
#include "ipc_socket/socket_protocol.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quivra_desktop_lib::ipc_socket {
namespace {

struct Fields {
  std::string op;
  std::string text;
  std::optional<std::string> target;
  std::optional<std::string> mode;
  friend bool operator==(const Fields&, const Fields&) = default;
};

// A reading with op and text but neither target nor mode, which is what most rows expect.
Fields without_target(std::string op, std::string text) {
  return {std::move(op), std::move(text), std::nullopt, std::nullopt};
}

// Copies text into an owned string so the result can be compared after the request is gone. Gives
// nullopt when the reader refused the line.
std::optional<Fields> fields(const std::optional<SocketRequest>& request) {
  if (!request) return std::nullopt;
  return Fields{request->op, std::string(request->text.data(), request->text.size()),
                request->target_bundle_id, request->mode};
}

// The quick reader either reads a line exactly as the parser does, or leaves it to the parser.
TEST(SocketRequestReaders, TheQuickReaderAgreesWithTheParserOrLeavesTheLine) {
  struct Row {
    const char* name;
    std::string line;
    bool quick;  // read by the quick reader
    // nullopt when the parser refuses the line.
    std::optional<Fields> read;
  };
  // The quick reader takes the known keys with JSON white space and escapes. A null text reads as
  // empty text and a null mode as no mode. Any other key, any nesting or a byte order mark sends
  // the line to the parser instead. Every refused row is refused by both readers.
  const std::vector<Row> rows = {
      {"every key",
       R"({"op":"sanitize","text":"Gr\u00fcezi \ud83d\ude00 \"x\"\n","session_id":"s",)"
       R"("target_bundle_id":"com.example","mode":"strict"})",
       true,
       Fields{"sanitize",
              "Gr\xC3\xBC"
              "ezi \xF0\x9F\x98\x80 \"x\"\n",
              "com.example", "strict"}},
      {"JSON white space", "{ \"op\" :\t\"ping\" ,\r\"text\" : null }", true,
       without_target("ping", "")},
      {"escaped key", R"({"o\u0070":"ping","mode":null})", true, without_target("ping", "")},
      {"raw UTF-8 text", "{\"op\":\"sanitize\",\"text\":\"Z\xC3\xBCrich\"}", true,
       without_target("sanitize", "Z\xC3\xBCrich")},
      {"other key", R"({"op":"ping","x":"y"})", false, without_target("ping", "")},
      {"nested value", R"({"op":"ping","x":[1,{"a":null}]})", false, without_target("ping", "")},
      {"byte order mark", "\xEF\xBB\xBF{\"op\":\"ping\"}", false, without_target("ping", "")},
      {"key twice", R"({"op":"ping","op":"ping"})", false, std::nullopt},
      {"text twice", R"({"op":"sanitize","text":"a","text":null})", false, std::nullopt},
      {"text a number", R"({"op":"sanitize","text":5})", false, std::nullopt},
      {"op null", R"({"op":null})", false, std::nullopt},
      {"no op", R"({"text":"a"})", false, std::nullopt},
      {"empty object", "{}", false, std::nullopt},
      {"trailing text", R"({"op":"ping"} x)", false, std::nullopt},
      {"short literal", R"({"op":"ping","mode":nul})", false, std::nullopt},
      {"lone surrogate", R"({"op":"sanitize","text":"\ud83d"})", false, std::nullopt},
      {"raw control character", "{\"op\":\"sanitize\",\"text\":\"a\tb\"}", false, std::nullopt},
      {"missing comma", R"({"op":"ping" "text":"a"})", false, std::nullopt},
      {"trailing comma", R"({"op":"ping",})", false, std::nullopt},
      {"unclosed", R"({"op":"ping")", false, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto tree = fields(read_socket_request_tree(row.line));
    EXPECT_EQ(tree, row.read) << "the parser reads the line otherwise";
    const auto quick = fields(read_plain_socket_request(row.line));
    EXPECT_EQ(quick.has_value(), row.quick);
    if (quick) {
      EXPECT_EQ(quick, tree);
    }
    // The line is padded with spaces on both sides to show that surrounding white space never
    // changes the reading.
    EXPECT_EQ(fields(read_socket_request(" " + row.line + " ")), tree);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::ipc_socket
