#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app_handle.hpp"
#include "engines/engine_state.hpp"

// Pulling the model "lfm3" into a local Ollama server, and asking whether Ollama lists it. Each
// request is plain HTTP/1.1 on a connection of its own that the server closes.
namespace quivra_desktop_lib::engines {

// The longest line read from Ollama; a longer one ends the read.
inline constexpr std::size_t kOllamaLineCap = 1'048'576;
// The most bytes of the model list kept.
inline constexpr std::size_t kOllamaTagsCap = 262'144;

// What one line of the pull stream says.
struct PullLine {
  enum class Kind { kSkip, kError, kProgress };
  Kind kind = Kind::kSkip;
  // kError: the server's error text. kProgress: the status ("pulling" when it has none).
  std::string text;
  std::uint8_t progress_pct = 0;
  bool success = false;
};

// Reads one line of the pull stream: the JSON object from its first '{' (text before it is
// skipped; a line without one, or that does not parse, is kSkip). A string `error` wins; otherwise
// progress is completed × 95 ÷ total (the product saturating, capped at 95) when `total` is above
// 0, else 100 for "success" and 15 for any other status. Pure.
[[nodiscard]] PullLine read_pull_line(std::string_view line);

// The exact bytes of the pull request to Ollama on `port`.
[[nodiscard]] std::string ollama_pull_request(std::uint16_t port);
// The exact bytes of the model list request to Ollama on `port`.
[[nodiscard]] std::string ollama_tags_request(std::uint16_t port);

// Asks Ollama to pull "lfm3" and reports each progress line for "ollama_lfm3" through
// `update_status` ("installing", or "running" on "success"). When the stream ends without a
// success line, the model check decides: "running" with "lfm3 ready in local Ollama (127.0.0.1:P)"
// or the error "Ollama pull ended before lfm3 became available.". Other errors: "Local Ollama is
// not running on 127.0.0.1:P (...)", "Failed to contact local Ollama: {}", "Ollama read error: {}",
// "Ollama pull error: {}", and "Cannot pull: 127.0.0.1:P held by another user's program." when
// the port is not a trusted owner's (nothing is sent). Blocks for the whole pull; runs on a worker
// thread, lock-free except inside `update_status`.
[[nodiscard]] std::expected<void, std::string> run_ollama_pull_lfm3(
    EngineState& state, const std::optional<AppHandle>& app);

// Whether Ollama on `port` names "lfm3" anywhere in its model list reply (headers included, ASCII
// case ignored). False when it cannot be reached, sends invalid UTF-8 or says nothing in time.
// Bounded: 80 ms to connect, 250 ms for the whole reply, at most `kOllamaTagsCap` bytes kept.
// Changes nothing; any thread.
[[nodiscard]] bool check_ollama_has_model(std::uint16_t port);

}  // namespace quivra_desktop_lib::engines
