/*
 * Serves the test host over loopback HTTP with cpp-httplib: the embedded front end, the bridge
 * invoke and event endpoints, the bridge script and the test control path. Every route first
 * passes the shared admitted check built on a RequestGuard, and bodies are streamed through
 * read_body under a size cap and wiped afterwards. start() binds, installs the routes and waits
 * until the accept loop runs on its own thread; stop() closes the event hub, stops the server and
 * joins that thread.
 */
#include "test_host/test_host_server.hpp"

#include <httplib.h>

#include <atomic>
#include <chrono>

#include "page/bridge_protocol.hpp"
#include "page/bridge_script.hpp"
#include "page/page_serving.hpp"
#include "quivra_core/secret_string.hpp"
#include "test_host/request_guard.hpp"

namespace quivra_desktop_lib::test_host {
namespace {

constexpr std::string_view kControlPath = "/__test/control";
constexpr std::string_view kJson = "application/json; charset=utf-8";
constexpr int kOk = 200;
constexpr int kForbidden = 403;
constexpr int kBadRequest = 400;
constexpr int kTooLarge = 413;
constexpr int kServerError = 500;
// Event streams that are idle this long get a comment line, which also notices closed peers.
constexpr std::chrono::milliseconds kStreamHeartbeat{1000};

// Owns a request body and wipes it when done: it may hold the user's text.
struct Body {
  std::string bytes;
  bool too_large = false;
  ~Body() { quivra_core::zeroize_string(bytes); }
};

// Reads the body, refusing it as soon as it would pass the bridge's cap: a declared length over
// the cap is refused before a byte is read.
void read_body(const httplib::Request& request, const httplib::ContentReader& reader, Body& body) {
  // A declared length over the cap is refused without reading; a missing header reads as zero
  // here, so the chunk-by-chunk check below applies.
  if (request.get_header_value<std::uint64_t>("Content-Length") > page::kMaxBridgeMessageBytes) {
    body.too_large = true;
    return;
  }
  reader([&](const char* data, std::size_t length) {
    // Returning false tells httplib to stop reading, leaving the rest of the body unread.
    if (body.bytes.size() + length > page::kMaxBridgeMessageBytes) {
      body.too_large = true;
      return false;
    }
    if (body.bytes.capacity() < body.bytes.size() + length) {
      // Grow by hand so no reallocation frees a part of the text unwiped.
      std::string larger;
      // At least doubling keeps these copies rare: size 10, capacity 16 and a 20-byte chunk
      // reserve max(30, 32) = 32 bytes.
      larger.reserve(std::max(body.bytes.size() + length, 2 * body.bytes.capacity()));
      larger = body.bytes;
      quivra_core::zeroize_string(body.bytes);
      body.bytes = std::move(larger);
    }
    body.bytes.append(data, length);
    return true;
  });
}

void reply_json(httplib::Response& response, int status, std::string text) {
  response.status = status;
  response.set_content(std::move(text), std::string(kJson));
  // Replies may carry the user's text, so browsers are told not to cache them.
  response.set_header("Cache-Control", "no-store");
}

// A refused body is left unread, so the connection cannot carry another request.
void refuse_too_large(httplib::Response& response) {
  reply_json(response, kTooLarge, page::bridge_error_reply("Message too large."));
  response.set_header("Connection", "close");
}

}  // namespace

TestHostServer::TestHostServer(TestHostServerOptions options)
    : options_(std::move(options)), server_(std::make_unique<httplib::Server>()) {}

TestHostServer::~TestHostServer() {
  stop();
}

std::expected<std::uint16_t, std::string> TestHostServer::start() {
  // Each open event stream holds a worker thread for its whole life.
  server_->new_task_queue = [] { return new httplib::ThreadPool(32); };
  // Gives httplib's own body limit the same cap that read_body enforces.
  server_->set_payload_max_length(page::kMaxBridgeMessageBytes);
  const int port = server_->bind_to_any_port("127.0.0.1");
  if (port <= 0) return std::unexpected("Cannot bind a loopback port.");
  install_routes(static_cast<std::uint16_t>(port));
  // Shared with the listener thread so start() can tell whether listen_after_bind has already
  // returned.
  auto finished = std::make_shared<std::atomic<bool>>(false);
  listener_ = std::thread([server = server_.get(), finished] {
    server->listen_after_bind();
    *finished = true;
  });
  // A stop() before the accept loop runs would be lost and leave the loop running for good.
  while (!server_->is_running() && !*finished) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (*finished) return std::unexpected("The loopback server stopped at once.");
  return static_cast<std::uint16_t>(port);
}

void TestHostServer::stop() {
  // Closing the hub first lets each open event stream see closed and release its worker, so
  // stopping the server and joining are not held up by them.
  if (options_.events) options_.events->close();
  if (server_) server_->stop();
  // After one join the thread is no longer joinable, so a second stop() does not join again.
  if (listener_.joinable()) listener_.join();
}

void TestHostServer::install_routes(std::uint16_t port) {
  // Held by every route's copy of admitted, so the guard lives as long as the handlers do.
  auto guard = std::make_shared<RequestGuard>(port, options_.token);
  const std::string token_header(page::kBridgeTokenHeader);

  // False (after answering 403) unless the request may be served.
  auto admitted = [guard, token_header](const httplib::Request& request,
                                        httplib::Response& response, bool needs_token) {
    const std::string host = request.get_header_value("Host");
    const std::string origin = request.get_header_value("Origin");
    std::string token = request.get_header_value(token_header);
    // The script and the event stream are loaded by URL, so they may carry the token as a token
    // query value instead of the header.
    if (token.empty()) token = request.get_param_value("token");
    RequestOrigin facts{.host = host, .origin = std::nullopt, .token = std::nullopt};
    // Presence is checked apart from the value because an empty Origin header must still be
    // compared, not ignored.
    if (request.has_header("Origin")) facts.origin = origin;
    // An empty token counts as no token, which allows() refuses when one is needed.
    if (!token.empty()) facts.token = token;
    if (guard->allows(facts, needs_token)) return true;
    reply_json(response, kForbidden, page::bridge_error_reply("Forbidden."));
    return false;
  };

  server_->Post(std::string(page::kBridgeInvokePath),
                [this, admitted](const httplib::Request& request, httplib::Response& response,
                                 const httplib::ContentReader& reader) {
                  if (!admitted(request, response, true)) return;
                  Body body;
                  read_body(request, reader, body);
                  if (body.too_large) return refuse_too_large(response);
                  // Parsed only after the size check; a parse failure gets 400 with the parser's
                  // message.
                  const auto call = page::parse_bridge_call(body.bytes);
                  if (!call) {
                    return reply_json(response, kBadRequest,
                                      page::bridge_error_reply(call.error()));
                  }
                  shell::CommandOutcome outcome = options_.commands(*call);
                  reply_json(response, kOk, page::bridge_reply(outcome.ok, outcome.json));
                  // The reply is already built, so the command's own JSON, which may hold the
                  // user's text, is wiped now.
                  quivra_core::zeroize_string(outcome.json);
                });

  server_->Post(std::string(kControlPath),
                [this, admitted](const httplib::Request& request, httplib::Response& response,
                                 const httplib::ContentReader& reader) {
                  if (!admitted(request, response, true)) return;
                  Body body;
                  read_body(request, reader, body);
                  if (body.too_large) return refuse_too_large(response);
                  reply_json(response, kOk, options_.control(body.bytes));
                });

  server_->Get(std::string(page::kBridgeEventsPath),
               [this, admitted](const httplib::Request& request, httplib::Response& response) {
                 if (!admitted(request, response, true)) return;
                 // Subscribed before the headers go out, so once the page sees the stream open
                 // it receives every later event.
                 auto subscription = options_.events->subscribe();
                 response.set_header("Cache-Control", "no-store");
                 response.set_chunked_content_provider(
                     "text/event-stream", [subscription](std::size_t, httplib::DataSink& sink) {
                       EventHub::Next next = subscription->next(kStreamHeartbeat);
                       switch (next.kind) {
                         case EventHub::Next::Kind::closed:
                           // Finishing the sink ends the stream normally once the hub is closed,
                           // as stop() does.
                           sink.done();
                           return true;
                         case EventHub::Next::Kind::idle: {
                           static constexpr std::string_view kHeartbeat = ":\n\n";
                           // A failed write returns false, which ends the stream and frees its
                           // worker when the peer has gone.
                           return sink.write(kHeartbeat.data(), kHeartbeat.size());
                         }
                         case EventHub::Next::Kind::message:
                           break;
                       }
                       // Server-sent events frame each message as a data line followed by a blank
                       // line.
                       std::string frame = "data: " + next.message + "\n\n";
                       const bool written = sink.write(frame.data(), frame.size());
                       quivra_core::zeroize_string(frame);
                       quivra_core::zeroize_string(next.message);
                       return written;
                     });
               });

  server_->Get(std::string(page::kBridgeScriptPath),
               [this, admitted](const httplib::Request& request, httplib::Response& response) {
                 // The script embeds the token, so fetching it needs the token too.
                 if (!admitted(request, response, true)) return;
                 response.set_header("Cache-Control", "no-store");
                 response.set_content(page::loopback_bridge_script(options_.token),
                                      "text/javascript");
               });

  // Everything else is a page or asset of the front end.
  server_->Get(".*",
               [this, admitted](const httplib::Request& request, httplib::Response& response) {
                 // Registered last because httplib tries GET handlers in the order they were
                 // added, so the bridge paths above take precedence over this catch-all; pages
                 // need no token, only the right Host and Origin.
                 if (!admitted(request, response, false)) return;
                 const auto page = page::serve_page(options_.assets, request.target);
                 if (!page) {
                   response.status = kServerError;
                   response.set_content(page.error(), "text/plain; charset=utf-8");
                   return;
                 }
                 response.status = page->status;
                 for (const auto& [name, value] : page->headers) {
                   response.set_header(std::string(name), std::string(value));
                 }
                 response.set_content(page->body, page->mime_type);
               });
}

}  // namespace quivra_desktop_lib::test_host
