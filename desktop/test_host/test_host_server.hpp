#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "page/embedded_front_end.hpp"
#include "test_host/command_handler.hpp"
#include "test_host/event_hub.hpp"

namespace httplib {
class Server;
}

namespace quivra_desktop_lib::test_host {

// Runs one control request (the body) and returns the reply text.
using ControlHandler = std::function<std::string(std::string_view body)>;

struct TestHostServerOptions {
  std::string token;
  // Sorted by path; the table must outlive the server.
  std::span<const page::EmbeddedAsset> assets;
  CommandHandler commands;
  ControlHandler control;
  std::shared_ptr<EventHub> events;
};

// The test host's HTTP side on 127.0.0.1:
//   GET  any other path      the embedded front end, as the real shell serves it
//   POST /__bridge/invoke    one bridge message in, one bridge reply out
//   GET  /__bridge/events    server-sent events, one {"event","payload"} message each
//   GET  /__bridge/bridge.js the bridge script with the loopback transport and this token
//   POST /__test/control     test drivers (see handle_control)
// Bridge and control requests need the token (header, or `token` query for the event stream and
// the script); every request needs this server's own Host and, if it sends one, Origin. Others get
// 403. Message bodies over the bridge's size cap are refused before they are read whole.
class TestHostServer {
 public:
  explicit TestHostServer(TestHostServerOptions options);
  ~TestHostServer();
  TestHostServer(const TestHostServer&) = delete;
  TestHostServer& operator=(const TestHostServer&) = delete;

  // Binds a free port on 127.0.0.1 and starts answering on a thread of its own.
  [[nodiscard]] std::expected<std::uint16_t, std::string> start();
  // Ends the event streams, stops answering and joins the thread. Idempotent.
  void stop();

 private:
  void install_routes(std::uint16_t port);

  TestHostServerOptions options_;
  std::unique_ptr<httplib::Server> server_;
  std::thread listener_;
};

}  // namespace quivra_desktop_lib::test_host
