#include "tiers/loopback_http.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_loopback_server.hpp"
#include "tiers/loopback_cancel.hpp"

namespace quivra_desktop_lib::tiers {
namespace {

using namespace std::chrono_literals;
using quivra_test::FakeLoopbackServer;
using Reply = FakeLoopbackServer::Reply;
using Result = std::expected<quivra_core::SecretString, std::string>;

// Builds a minimal 200 header block, ended by a blank line, in front of `body`.
std::string headers_then(std::string body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n" + body;
}

TEST(LoopbackHttpRequest, AgainstAFakeServer) {
  struct Case {
    const char* name;
    std::string method = "GET";
    std::string path = "/x";
    std::optional<std::string> body = std::nullopt;
    std::optional<Reply> reply = std::nullopt;  // absent: nothing listens on the port
    std::chrono::milliseconds timeout = 2000ms;
    // The server raises the cancel once it has read the request.
    bool cancel_once_asked = false;
    // Checks the result; `server` is null when nothing listened. `port` is the one asked.
    std::function<void(const Result&, const FakeLoopbackServer*, std::uint16_t port)> check;
  };
  // `expected` is captured by value because the returned check is stored in the case table and
  // runs after this call has returned.
  const auto body_is = [](std::string expected) {
    return [expected](const Result& result, const FakeLoopbackServer*, std::uint16_t) {
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_EQ(result->view(), expected);
    };
  };
  // The server still had bytes to send when the client gave up.
  const auto timed_out = [](const Result& result, const FakeLoopbackServer* server, std::uint16_t) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), kLoopbackReadTimedOut);
    EXPECT_EQ(server->replies_finished(), 0);
  };
  // Reading of the reply, as these cases fix it. The body starts after the first blank line, with
  // CRLF or bare LF. Without any blank line, the whole reply is the body. The status code is never
  // checked. Chunked framing is returned undecoded. An invalid byte, or a truncated sequence,
  // becomes one U+FFFD.
  const std::vector<Case> cases = {
      {.name = "get_sends_the_four_headers_and_no_body",
       .path = "/v1/models",
       .reply = Reply::whole(headers_then("{}")),
       .check =
           [](const Result& result, const FakeLoopbackServer* server, std::uint16_t port) {
             ASSERT_TRUE(result.has_value());
             ASSERT_EQ(server->requests().size(), 1u);
             // Even a GET carries Content-Type and a zero Content-Length, and Host names the
             // actual port.
             EXPECT_EQ(server->requests()[0],
                       "GET /v1/models HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                           "\r\nConnection: close\r\nContent-Type: application/json\r\n"
                           "Content-Length: 0\r\n\r\n");
           }},
      {.name = "post_declares_its_length_in_bytes",
       .method = "POST",
       .path = "/extract",
       .body = "{\"t\":\"\u00FC\"}",
       .reply = Reply::whole(headers_then("{}")),
       .check =
           [](const Result& result, const FakeLoopbackServer* server, std::uint16_t) {
             ASSERT_TRUE(result.has_value());
             ASSERT_EQ(server->requests().size(), 1u);
             const std::string request = server->requests()[0];
             // The body is nine characters but ten bytes, because ü takes two. The declared length
             // must count bytes.
             EXPECT_NE(request.find("\r\nContent-Length: 10\r\n\r\n{\"t\":\"\u00FC\"}"),
                       std::string::npos);
             EXPECT_TRUE(request.starts_with("POST /extract HTTP/1.1\r\n"));
           }},
      {.name = "error_status_body_is_returned",
       .reply = Reply::whole("HTTP/1.1 500 X\r\nX-A: b\r\n\r\noops"),
       .check = body_is("oops")},
      {.name = "bare_line_feed_header_end",
       .reply = Reply::whole("HTTP/1.1 200 OK\nA: b\n\n{}"),
       .check = body_is("{}")},
      {.name = "no_blank_line_gives_everything",
       .reply = Reply::whole("no blank line here"),
       .check = body_is("no blank line here")},
      {.name = "invalid_utf8_becomes_replacement",
       .reply = Reply::whole(headers_then("ab\xFF"
                                          "cd")),
       .check = body_is("ab\uFFFD"
                        "cd")},
      {.name = "truncated_sequence_is_one_replacement",
       .reply = Reply::whole(headers_then("a\xE2\x82z\xF0\x9F")),
       .check = body_is("a\uFFFDz\uFFFD")},
      {.name = "chunked_body_keeps_its_size_lines",
       .reply = Reply::whole("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                             "2\r\n{}\r\n0\r\n\r\n"),
       .check = body_is("2\r\n{}\r\n0\r\n\r\n")},
      {.name = "slow_pieces_all_within_the_time_out",
       .reply = Reply::in_pieces(headers_then("{\"a\":1}"), 9, 60ms),
       .check = body_is("{\"a\":1}")},
      {.name = "reply_of_exactly_the_cap_kept_whole",
       .reply = Reply::whole("\r\n\r\n" + std::string(kLoopbackReplyCap - 4, 'x')),
       .check = body_is(std::string(kLoopbackReplyCap - 4, 'x'))},
      {.name = "longer_reply_cut_at_a_read_boundary",
       .reply = Reply::whole("\r\n\r\n" + std::string(400'000 - 4, 'x')),
       .check =
           [](const Result& result, const FakeLoopbackServer*, std::uint16_t) {
             // A 400,000-byte reply exceeds the cap. The kept body plus the four-byte header end
             // must fit within the cap and hold only filler, but where the cut falls depends on
             // read sizes.
             ASSERT_TRUE(result.has_value());
             EXPECT_LE(result->size() + 4, kLoopbackReplyCap);
             EXPECT_GT(result->size(), 0u);
             EXPECT_EQ(result->view(), std::string(result->size(), 'x'));
           }},
      {.name = "accepted_but_never_answered_times_out",
       .reply = Reply::never(),
       .timeout = 250ms,
       .check = timed_out},
      // Every byte comes well within the time-out, but the whole reply would take 40 s: the
      // time-out ends the exchange, not just one silent read.
      {.name = "trickle_longer_than_the_time_out_times_out",
       .reply = Reply::trickle(headers_then(std::string(2000, ' ') + "{}"), 20ms),
       .timeout = 200ms,
       .check = timed_out},
      {.name = "raised_cancel_ends_the_wait",
       .reply = Reply::never(),
       .timeout = 60'000ms,
       .cancel_once_asked = true,
       .check =
           [](const Result& result, const FakeLoopbackServer*, std::uint16_t) {
             // The time-out is 60 s, so a prompt return here can only come from the cancel that
             // the server raised.
             ASSERT_FALSE(result.has_value());
             EXPECT_EQ(result.error(), kLoopbackCancelled);
           }},
      {.name = "closed_without_a_reply_is_an_empty_body",
       .reply = Reply::close_at_once(),
       .check = body_is("")},
      {.name = "nothing_listening",
       .check =
           [](const Result& result, const FakeLoopbackServer*, std::uint16_t port) {
             // The message names the port and the system's reason for the refusal.
             ASSERT_FALSE(result.has_value());
             EXPECT_EQ(result.error(), "Loopback 127.0.0.1:" + std::to_string(port) +
                                           " unreachable: Connection refused");
           }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh cancel, so one raised in an earlier case cannot end a later request.
    const auto cancel = LoopbackCancel::create();
    ASSERT_TRUE(cancel.has_value()) << cancel.error();
    std::optional<FakeLoopbackServer> server;
    // Stays an unused port only for cases without a reply, which therefore find nothing listening.
    std::uint16_t port = quivra_test::unused_loopback_port();
    if (c.reply) {
      server.emplace();
      // Copied, so the cancel hook can be attached without touching the const case table.
      Reply reply = *c.reply;
      // The hook raises the same cancel that is passed to the request below, right after the
      // server has read the request.
      if (c.cancel_once_asked) reply.before_send = [cancel = *cancel] { cancel->raise(); };
      // Replies are registered per method and path, joined by one space, as the server matches
      // them.
      server->on(c.method + " " + c.path, reply);
      port = server->port();
    }
    // The view points into the case table, which outlives the request.
    const std::optional<std::string_view> body =
        c.body ? std::optional<std::string_view>(*c.body) : std::nullopt;
    const Result result =
        loopback_http_request(port, c.method, c.path, body, c.timeout, cancel->get());
    c.check(result, server ? &*server : nullptr, port);
  }
}

TEST(LoopbackHttpRequest, PeerThatNeverReadsFailsTheWriteWithoutSignal) {
  FakeLoopbackServer server;
  server.stop_reading();
  // Larger than both ends' socket buffers together, so the write has to wait and time out.
  const std::string body(64 << 20, 'x');
  // No cancel is passed, so only the 250 ms limit can end the blocked write.
  const auto result = loopback_http_request(server.port(), "POST", "/extract", body, 250ms);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), kLoopbackWriteTimedOut);
}

}  // namespace
}  // namespace quivra_desktop_lib::tiers
