#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "support/fake_loopback_server.hpp"

namespace quivra_desktop_lib::tiers::loopback_replies {

using Reply = quivra_test::FakeLoopbackServer::Reply;

// A whole 200 reply carrying `body` as JSON.
inline Reply http_ok(const std::string& body) {
  return Reply::whole("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n" + body);
}

// A chat completion whose one message says `content`.
inline Reply chat_reply(const std::string& content) {
  return http_ok(nlohmann::json{{"choices", {{{"message", {{"content", content}}}}}}}.dump());
}

}  // namespace quivra_desktop_lib::tiers::loopback_replies
