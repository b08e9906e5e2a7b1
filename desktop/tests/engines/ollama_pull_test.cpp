/*
 * Tests the Ollama pull. read_pull_line sorts one line of the streamed NDJSON reply into an error,
 * a progress step or a line to skip. run_ollama_pull_lfm3 posts a pull to the configured loopback
 * port and turns each line into a status update of the Ollama slot, index 2. If the stream ends
 * without success it checks /api/tags instead. check_ollama_has_model searches the tags reply for
 * lfm3. A FakeLoopbackServer plays Ollama with scripted replies and records the raw requests.
 */
#include "engines/ollama_pull.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <tuple>

#include "support/fake_loopback_server.hpp"
#include "support/recording_shell.hpp"

namespace quivra_desktop_lib::engines {
namespace {

using namespace std::chrono_literals;
using Server = quivra_test::FakeLoopbackServer;

// Reply headers for the pull cases, ending with the blank line that starts the body.
constexpr std::string_view kHeaders =
    "HTTP/1.1 200 OK\r\nContent-Type: application/x-ndjson\r\n\r\n";

TEST(PullLine, ReadsErrorStatusAndProgress) {
  using Kind = PullLine::Kind;
  struct Row {
    const char* name;
    std::string_view line;
    Kind kind;
    std::string_view text;
    int progress;
    bool success;
  };
  // With a usable total, the percentages fit completed * 95 / total, truncated and capped at 95:
  // 500 of 1000 gives 47, and 1000 of 10 gives 95. The product saturates, so both sizes at 2^64-1
  // give 1. A missing, zero, negative, fractional or over-64-bit total gives the fixed step 15.
  // Only success without sizes reaches 100. Parsing starts at the first brace, and lines without a
  // parsable object are skipped.
  const Row rows[] = {
      {"step without sizes", R"({"status":"pulling manifest"})", Kind::kProgress,
       "pulling manifest", 15, false},
      {"half of a layer", R"({"status":"downloading","total":1000,"completed":500})",
       Kind::kProgress, "downloading", 47, false},
      {"whole layer", R"({"status":"downloading","total":1000,"completed":1000})", Kind::kProgress,
       "downloading", 95, false},
      {"more than the total", R"({"status":"d","total":10,"completed":1000})", Kind::kProgress, "d",
       95, false},
      {"success without sizes", R"({"status":"success"})", Kind::kProgress, "success", 100, true},
      {"success with sizes", R"({"status":"success","total":8,"completed":8})", Kind::kProgress,
       "success", 95, true},
      {"no status", R"({"total":0})", Kind::kProgress, "pulling", 15, false},
      {"status not a string", R"({"status":7})", Kind::kProgress, "pulling", 15, false},
      {"error string wins over status", R"({"error":"boom","status":"x"})", Kind::kError, "boom", 0,
       false},
      {"error not a string is ignored", R"({"error":5,"status":"x"})", Kind::kProgress, "x", 15,
       false},
      {"text before the brace", "x {\"status\":\"verifying\",\"total\":0}\r\n", Kind::kProgress,
       "verifying", 15, false},
      {"sizes near 2^64 saturate",
       R"({"status":"d","total":18446744073709551615,"completed":18446744073709551615})",
       Kind::kProgress, "d", 1, false},
      {"negative size counts as 0", R"({"status":"d","total":-5,"completed":3})", Kind::kProgress,
       "d", 15, false},
      {"fractional size counts as 0", R"({"status":"d","total":100.0,"completed":50})",
       Kind::kProgress, "d", 15, false},
      {"size beyond 64 bits counts as 0",
       R"({"status":"d","total":18446744073709551616,"completed":1})", Kind::kProgress, "d", 15,
       false},
      {"garbage", "garbage {", Kind::kSkip, "", 0, false},
      {"chunk size line", "1f\r\n", Kind::kSkip, "", 0, false},
      {"not an object", "x {} []", Kind::kSkip, "", 0, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const PullLine read = read_pull_line(row.line);
    EXPECT_EQ(read.kind, row.kind);
    // Skipped lines carry no text; error lines are checked only for text, progress lines also for
    // percent and success.
    if (row.kind == Kind::kSkip) continue;
    EXPECT_EQ(read.text, row.text);
    if (row.kind != Kind::kProgress) continue;
    EXPECT_EQ(read.progress_pct, row.progress);
    EXPECT_EQ(read.success, row.success);
  }
}

class OllamaPullTest : public ::testing::Test {
 protected:
  // Each call replaces the previous state, so the returned reference lasts until the next call.
  // mlx_supported changes only the hint in the not-running error.
  EngineState& make_state(std::uint16_t ollama_port, bool mlx_supported = false) {
    EngineEnvironment environment;
    environment.home = "/home/u";
    environment.ports.ollama = ollama_port;
    environment.mlx_supported = mlx_supported;
    state_ = std::make_unique<EngineState>(std::move(environment));
    return *state_;
  }
  // (phase, progress, message) of the Ollama slot in each event.
  std::vector<std::tuple<std::string, int, std::string>> ollama_events() const {
    std::vector<std::tuple<std::string, int, std::string>> seen;
    for (const auto& payload : shell_->payloads("quivra://engine-progress")) {
      const auto& slot = payload["ollamaLfm3"];
      seen.emplace_back(slot["phase"], slot["progressPct"], slot["message"]);
    }
    return seen;
  }

  std::shared_ptr<quivra_test::RecordingShell> shell_ =
      std::make_shared<quivra_test::RecordingShell>();
  AppHandle app_ = quivra_test::make_app_handle(shell_);
  std::unique_ptr<EngineState> state_;
};

TEST_F(OllamaPullTest, StreamedProgressBecomesStatusReports) {
  Server server;
  // The garbage line is skipped and the text before the brace ignored. The line after success is
  // never reported, so reading stops at success.
  server.on("POST /api/pull",
            Server::Reply::whole(std::string(kHeaders) +
                                 "{\"status\":\"pulling manifest\"}\n"
                                 "{\"status\":\"downloading\",\"total\":1000,\"completed\":500}\n"
                                 "garbage\n"
                                 "x {\"status\":\"verifying\",\"total\":0}\n"
                                 "{\"status\":\"success\"}\n"
                                 "{\"status\":\"never read\"}\n"));
  auto& state = make_state(server.port());
  ASSERT_TRUE(run_ollama_pull_lfm3(state, app_).has_value());
  const std::string port = std::to_string(server.port());
  ASSERT_EQ(server.requests().size(), 1u);
  // One POST with Connection: close. Its body {"name":"lfm3","stream":true} is exactly 29 bytes,
  // matching Content-Length.
  EXPECT_EQ(server.requests()[0],
            "POST /api/pull HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                "\r\nContent-Type: application/json\r\nContent-Length: 29\r\n"
                "Connection: close\r\n\r\n{\"name\":\"lfm3\",\"stream\":true}");
  using Event = std::tuple<std::string, int, std::string>;
  // Each line becomes an installing report prefixed "Ollama: ". Progress may fall back (47 to 15),
  // and the success line turns the slot running at 100.
  EXPECT_EQ(ollama_events(), (std::vector<Event>{
                                 {"installing", 15, "Ollama: pulling manifest"},
                                 {"installing", 47, "Ollama: downloading"},
                                 {"installing", 15, "Ollama: verifying"},
                                 {"running", 100, "Ollama: success"},
                             }));
  EXPECT_TRUE(state.inner.slots[2].installed);
}

TEST_F(OllamaPullTest, HowAPullEnds) {
  // One character run longer than kOllamaLineCap; the expected error calls the cap 1 MiB.
  const std::string long_line(kOllamaLineCap + 10, 'a');
  struct Row {
    const char* name;
    std::string pull_reply;
    std::optional<std::string> tags_reply;
    std::optional<std::string> error;
  };
  // Invalid UTF-8 or an over-cap line fails the read when it is in the headers, but in the body it
  // only ends the body. The pull then falls back to the tags check, where "LFM3" in capitals still
  // counts.
  const std::vector<Row> rows = {
      {"headers only, model listed", std::string(kHeaders),
       "HTTP/1.1 200 OK\r\n\r\n{\"models\":[{\"name\":\"LFM3:latest\"}]}", std::nullopt},
      {"headers only, model missing", std::string(kHeaders), "HTTP/1.1 200 OK\r\n\r\n{}",
       "Ollama pull ended before lfm3 became available."},
      {"server refuses", std::string(kHeaders) + "{\"status\":\"x\"}\n{\"error\":\"boom\"}\n",
       std::nullopt, "Ollama pull error: boom"},
      {"headers not UTF-8", "HTTP/1.1 200 OK\r\nX: \xFF\r\n\r\n{\"status\":\"success\"}\n",
       std::nullopt, "Ollama read error: stream did not contain valid UTF-8"},
      {"header line over the cap", "HTTP/1.1 200 OK\r\nX: " + long_line + "\r\n\r\n", std::nullopt,
       "Ollama read error: line longer than 1 MiB"},
      {"body line over the cap ends the body",
       std::string(kHeaders) + long_line + "\n{\"status\":\"success\"}\n", std::nullopt,
       "Ollama pull ended before lfm3 became available."},
      {"body line not UTF-8 ends the body",
       std::string(kHeaders) + "{\"status\":\"\xFF\"}\n{\"status\":\"success\"}\n", std::nullopt,
       "Ollama pull ended before lfm3 became available."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Server server;
    server.on("POST /api/pull", Server::Reply::whole(row.pull_reply));
    if (row.tags_reply) server.on("GET /api/tags", Server::Reply::whole(*row.tags_reply));
    auto& state = make_state(server.port());
    // No app handle, so only the state records the outcome.
    const auto pulled = run_ollama_pull_lfm3(state, std::nullopt);
    if (row.error) {
      ASSERT_FALSE(pulled.has_value());
      EXPECT_EQ(pulled.error(), *row.error);
    } else {
      ASSERT_TRUE(pulled.has_value()) << pulled.error();
      // A pull that succeeds through the tags check reports ready with the port, at 100 and
      // running.
      EXPECT_EQ(state.inner.slots[2].message,
                "lfm3 ready in local Ollama (127.0.0.1:" + std::to_string(server.port()) + ")");
      EXPECT_EQ(state.inner.slots[2].phase, EnginePhase::running);
      EXPECT_EQ(state.inner.slots[2].progress_pct, 100);
    }
  }
}

TEST_F(OllamaPullTest, NothingListeningNamesThePort) {
  // A loopback port with nothing listening, so the connection is refused.
  const auto port = quivra_test::unused_loopback_port();
  const std::string where = "Local Ollama is not running on 127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(run_ollama_pull_lfm3(make_state(port), app_).error(),
            where + " (start Ollama, then try again).");
  // mlx_supported changes only the closing hint of the message.
  EXPECT_EQ(run_ollama_pull_lfm3(make_state(port, true), app_).error(),
            where + " (start Ollama or use MLX 1-Click instead).");
  // Neither refused call emitted an event.
  EXPECT_TRUE(shell_->events().empty());
}

TEST(OllamaModelCheck, FindsLfm3AnywhereInAValidReply) {
  struct Row {
    const char* name;
    std::optional<Server::Reply> reply;
    bool found;
  };
  // The check is a case-insensitive substring search over the whole reply, headers included, so
  // "my-lfm3x" and an X-Model header both match. Invalid UTF-8, no listener or no answer gives
  // false. So does a reply sent one byte per 50 ms, about 3 s for its 63 bytes.
  const std::vector<Row> rows = {
      {"listed in capitals", Server::Reply::whole("HTTP/1.1 200 OK\r\n\r\n{\"name\":\"LFM3\"}"),
       true},
      {"inside a longer name", Server::Reply::whole("HTTP/1.1 200 OK\r\n\r\nmy-lfm3x:7b"), true},
      {"only in a header", Server::Reply::whole("HTTP/1.1 200 OK\r\nX-Model: Lfm3\r\n\r\n{}"),
       true},
      {"not listed", Server::Reply::whole("HTTP/1.1 200 OK\r\n\r\n{\"name\":\"lfm2\"}"), false},
      {"not UTF-8", Server::Reply::whole("HTTP/1.1 200 OK\r\n\r\nlfm3 \xFF"), false},
      {"nothing listening", std::nullopt, false},
      {"never answers", Server::Reply::never(), false},
      {"trickles past the time limit",
       Server::Reply::in_pieces("HTTP/1.1 200 OK\r\n\r\n" + std::string(40, ' ') + "lfm3", 1, 50ms),
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Server server;
    // Without a reply the port stays unused, so nothing listens there.
    std::uint16_t port = quivra_test::unused_loopback_port();
    if (row.reply) {
      server.on("GET /api/tags", *row.reply);
      port = server.port();
    }
    EXPECT_EQ(check_ollama_has_model(port), row.found);
    if (row.reply) {
      ASSERT_TRUE(server.wait_for_requests(1, 1s));
      // The tags check is a bare GET carrying only Host and Connection: close.
      EXPECT_EQ(server.requests()[0], "GET /api/tags HTTP/1.1\r\nHost: 127.0.0.1:" +
                                          std::to_string(port) + "\r\nConnection: close\r\n\r\n");
    }
  }
}

TEST(OllamaModelCheck, KeepsAtMostTheCapOfAnEndlessReply) {
  Server server;
  // "lfm3" only after the cap is never seen.
  server.on("GET /api/tags", Server::Reply::whole("HTTP/1.1 200 OK\r\n\r\n" +
                                                  std::string(kOllamaTagsCap, 'x') + "lfm3"));
  EXPECT_FALSE(check_ollama_has_model(server.port()));
}

}  // namespace
}  // namespace quivra_desktop_lib::engines
