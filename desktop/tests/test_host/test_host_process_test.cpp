/*
 * Runs the test host as its own process through HostProcess and talks to it over loopback HTTP.
 * httplib handles ordinary requests, and RawConnection is used where a request must be shaped by
 * hand, such as an announced body that is never sent or an event stream held open. The fixture
 * starts a fresh host for every test and requires its READY line before the test body runs. The
 * helpers then attach the host's token and post to the bridge or control endpoint. The tests cover
 * access rules, page headers, message checks, the body size limit, event fan-out and the process's
 * exit codes.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <vector>

#include "page/page_policy.hpp"
#include "shell/command_bridge.hpp"
#include "test_host/host_process.hpp"

namespace quivra_desktop_lib::test_host {
namespace {

// Upper bound in milliseconds for each raw read to reach its marker.
constexpr int kWaitMs = 10000;

// The reply for a command the dispatcher has no body for, built from the shared constant so the
// expected text follows it.
std::string not_found_reply() {
  return R"({"ok":false,"error":")" + std::string(shell::kCommandNotFound) + R"("})";
}

class TestHostProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host_.ready()) << "the test host printed no READY line"; }

  httplib::Client client() const {
    httplib::Client client("127.0.0.1", host_.port());
    client.set_read_timeout(std::chrono::seconds(20));
    return client;
  }
  // Adds the token header to whatever headers the caller passes.
  httplib::Headers with_token(httplib::Headers headers = {}) const {
    headers.emplace("X-Quivra-Token", host_.token());
    return headers;
  }
  // The reply body of one bridge message.
  std::string invoke(const std::string& body) const {
    auto result = client().Post("/__bridge/invoke", with_token(), body, "application/json");
    // A failed request yields "no answer", so it shows up as a mismatched reply rather than a
    // crash.
    return result ? result->body : "no answer";
  }
  std::string control(const std::string& body) const {
    auto result = client().Post("/__test/control", with_token(), body, "application/json");
    return result ? result->body : "no answer";
  }

  HostProcess host_;
};

TEST_F(TestHostProcessTest, BridgeAndControlAnswerOnlyTheirOwnPagesWithTheToken) {
  const std::string own_origin = host_.address();
  struct Row {
    std::string name;
    std::string path;
    httplib::Headers headers;
    int status;
  };
  const std::string query_token = "?token=" + host_.token();
  // Only an invoke with the token and the host's own origin passes. A missing or wrong token, a
  // foreign Origin or a Host naming another server gets 403, and the control endpoint is guarded
  // the same way.
  const std::vector<Row> rows = {
      {"invoke with the token", "/__bridge/invoke", with_token({{"Origin", own_origin}}), 200},
      {"invoke without the token", "/__bridge/invoke", {{"Origin", own_origin}}, 403},
      {"invoke with a wrong token", "/__bridge/invoke", {{"X-Quivra-Token", "0000"}}, 403},
      {"invoke from a foreign page", "/__bridge/invoke",
       with_token({{"Origin", "http://127.0.0.1:1"}}), 403},
      {"invoke under another host name", "/__bridge/invoke",
       with_token({{"Host", "attacker.example:" + std::to_string(host_.port())}}), 403},
      {"control without the token", "/__test/control", {}, 403},
      {"control from a foreign page", "/__test/control",
       with_token({{"Origin", "http://evil.example"}}), 403},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each path gets a body it accepts, so the status reflects the guard alone; set_size is
    // unknown but is still answered with 200.
    const std::string body = row.path == "/__test/control" ? R"({"action":"window_log"})"
                                                           : R"({"cmd":"set_size","args":{}})";
    auto result = client().Post(row.path, row.headers, body, "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, row.status);
  }

  struct GetRow {
    std::string name;
    std::string path;
    int status;
  };
  // These GETs carry no header, so the script takes the token as a query parameter; the page
  // itself is served without one.
  const std::vector<GetRow> gets = {
      {"script with the token", "/__bridge/bridge.js" + query_token, 200},
      {"script without the token", "/__bridge/bridge.js", 403},
      {"page needs no token", "/?mode=hud", 200},
  };
  for (const GetRow& row : gets) {
    SCOPED_TRACE(row.name);
    auto result = client().Get(row.path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, row.status);
  }
}

TEST_F(TestHostProcessTest, PagesCarryThePolicyAndTheScriptCarriesTheToken) {
  auto page = client().Get("/?mode=toast");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Security-Policy"), page::kContentSecurityPolicy);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  // A percent-encoded parent step under /assets/ is answered with 404.
  auto missing = client().Get("/assets/%2e%2e/index.html");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);

  // The served script embeds the host marker and this host's token.
  auto script = client().Get("/__bridge/bridge.js", with_token());
  ASSERT_TRUE(script);
  EXPECT_NE(script->body.find("__QUIVRA_HOST__"), std::string::npos);
  EXPECT_NE(script->body.find(host_.token()), std::string::npos);
}

TEST_F(TestHostProcessTest, BadMessagesAreRefusedAndServingGoesOn) {
  struct Row {
    std::string name;
    std::string body;
    std::string reply;
  };
  // Each malformed shape gets its own error text: not JSON, not an object, no cmd, and then args
  // that are neither an object nor null.
  const std::vector<Row> rows = {
      {"unknown command", R"({"cmd":"set_size","args":{"width":1}})", not_found_reply()},
      {"not JSON", "get_desktop_status", R"({"ok":false,"error":"Message is not JSON."})"},
      {"not an object", "[1]", R"({"ok":false,"error":"Message is not an object."})"},
      {"no command name", R"({"args":null})",
       R"({"ok":false,"error":"Message has no command name."})"},
      {"arguments are a list", R"({"cmd":"x","args":[]})",
       R"({"ok":false,"error":"Command arguments must be an object or null."})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(invoke(row.body), row.reply);
  }
  // A fully escaped 512 KB text is read and dispatched, not refused for its size.
  std::string escaped;
  // Each six-byte escape decodes to one character, so the body carries 3,145,728 bytes of escapes.
  // The reply is the not-found one because sanitize_text_ has no body.
  for (int i = 0; i < 512 * 1024; ++i) escaped += "\\u0001";
  EXPECT_EQ(invoke(R"({"cmd":"sanitize_text_","args":{"input":")" + escaped + R"("}})"),
            not_found_reply());

  auto page = client().Get("/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
}

TEST_F(TestHostProcessTest, OversizedBodyIsRefusedBeforeItIsSentWhole) {
  // A raw socket lets the test announce a body far larger than the one it sends.
  RawConnection connection(host_.port());
  ASSERT_TRUE(connection.connected());
  // Content-Length claims 64 << 20 = 67,108,864 bytes.
  const std::string head =
      "POST /__bridge/invoke HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(host_.port()) +
      "\r\nX-Quivra-Token: " + host_.token() +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(64 << 20) +
      "\r\n\r\n";
  // Only the head and 1024 spaces go out, so the reply must come from the announced length alone.
  ASSERT_TRUE(connection.send(head + std::string(1024, ' ')));
  // The answer arrives although 64 MiB less 1 KB were never sent.
  const std::string& reply = connection.read_until(R"("Message too large."})", kWaitMs);
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 413")) << reply.substr(0, 200);
  EXPECT_NE(reply.find(R"({"ok":false,"error":"Message too large."})"), std::string::npos);

  // The host keeps serving after refusing the body.
  auto page = client().Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
}

TEST_F(TestHostProcessTest, EmittedEventsReachEveryStreamInOrder) {
  // The token travels in the query, and Accept asks for an event stream.
  const std::string request = "GET /__bridge/events?token=" + host_.token() +
                              " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(host_.port()) +
                              "\r\nAccept: text/event-stream\r\n\r\n";
  RawConnection first(host_.port());
  RawConnection second(host_.port());
  // Both streams are subscribed before any emit, so neither can miss an event.
  for (RawConnection* stream : {&first, &second}) {
    ASSERT_TRUE(stream->connected());
    ASSERT_TRUE(stream->send(request));
    // Headers out means subscribed.
    ASSERT_NE(stream->read_until("\r\n\r\n", kWaitMs).find("text/event-stream"), std::string::npos);
  }
  // The non-ASCII payload checks how text is escaped on the stream.
  EXPECT_EQ(control(R"({"action":"emit","event":"quivra://history-updated","payload":"Zürich"})"),
            R"({"ok":true,"value":null})");
  EXPECT_EQ(control(R"({"action":"emit","event":"quivra://hud-opened","payload":null})"),
            R"({"ok":true,"value":null})");

  const std::string one = R"(data: {"event":"quivra://history-updated","payload":"Z\u00fcrich"})"
                          "\n\n";
  const std::string two = R"(data: {"event":"quivra://hud-opened","payload":null})"
                          "\n\n";
  for (RawConnection* stream : {&first, &second}) {
    // After reading up to the second event, the first must already be present and earlier.
    const std::string& seen = stream->read_until(two, kWaitMs);
    const auto at_one = seen.find(one);
    const auto at_two = seen.find(two);
    ASSERT_NE(at_one, std::string::npos) << seen;
    ASSERT_NE(at_two, std::string::npos) << seen;
    EXPECT_LT(at_one, at_two);
  }
}

TEST(TestHostLifetimeTest, EndsWhenStdinClosesAndRefusesUnknownOptions) {
  HostProcess host;
  ASSERT_TRUE(host.ready());
  // Closing stdin ends the host with exit code 0.
  EXPECT_EQ(host.close_and_wait(), 0);

  // With --texts windows the host never prints READY and exits with code 2.
  HostProcess refused({"--texts", "windows"});
  EXPECT_FALSE(refused.ready());
  EXPECT_EQ(refused.close_and_wait(), 2);
}

}  // namespace
}  // namespace quivra_desktop_lib::test_host
