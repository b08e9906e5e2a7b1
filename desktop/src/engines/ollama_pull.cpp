/*
 * Speaks HTTP/1.1 over a loopback socket to a local Ollama server: it pulls the lfm3 model through
 * a streamed POST, and checks whether the model list mentions lfm3. The pull skips the reply
 * headers line by line through LineReader, then reads each body line as JSON with read_pull_line
 * and reports progress through update_status until a success line arrives. A stream that ends
 * without success falls back to the model check, which decides the outcome. The check reads a
 * capped reply within one overall deadline and matches regardless of ASCII case.
 */
#include "engines/ollama_pull.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <limits>

#include "support/utf8.hpp"
#include "tiers/json_reader.hpp"
#include "tiers/loopback_socket.hpp"

namespace quivra_desktop_lib::engines {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// With stream true, Ollama answers with one JSON object per line, which the body loop reads one by
// one.
constexpr std::string_view kPullBody = R"({"name":"lfm3","stream":true})";
constexpr auto kPullConnectTimeout = 250ms;
// Applies to each read, not to the whole pull, so a long download runs on as long as data keeps
// arriving.
constexpr auto kPullReadTimeout = 120s;
constexpr auto kPullWriteTimeout = 5s;
// These short limits bound the check, because overview() runs it while holding the state mutex.
constexpr auto kCheckConnectTimeout = 80ms;
constexpr auto kCheckReplyTimeout = 250ms;

// A missing, negative, fractional or non-numeric field counts as 0.
std::uint64_t size_field(const nlohmann::json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_unsigned()) return 0;
  return it->get<std::uint64_t>();
}

// For example, completed 50 of total 200 gives 50*95/200 = 23. Without a total, a success line
// gives 100 and any other gives 15, so only a success line without sizes reaches 100.
std::uint8_t progress_of(std::uint64_t completed, std::uint64_t total, bool success) {
  if (total == 0) return success ? 100 : 15;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  // Saturates instead of wrapping when completed is above max/95. The min then caps the result at
  // 95, which also covers completed greater than total.
  const std::uint64_t product = completed > kMax / 95 ? kMax : completed * 95;
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(product / total, 95));
}

// Lines of a reply, one read of at most 8 KiB at a time.
class LineReader {
 public:
  enum class Status { kLine, kEnd, kError };

  LineReader(const tiers::LoopbackSocket& socket, std::chrono::milliseconds timeout)
      : socket_(socket), timeout_(timeout) {}

  // The next line with its line feed (the last one may have none). kEnd once the stream ended
  // with nothing left; kError with `error()` on a failed read, a line over the cap or invalid
  // UTF-8.
  Status next(std::string& line) {
    for (;;) {
      // The search resumes at scanned_, so bytes already searched are not searched again after
      // each append.
      if (const auto end = pending_.find('\n', scanned_); end != std::string::npos) {
        // The line without its feed already has at least kOllamaLineCap bytes.
        if (end >= kOllamaLineCap) return fail("line longer than 1 MiB");
        line.assign(pending_, 0, end + 1);
        pending_.erase(0, end + 1);
        scanned_ = 0;
        return checked(line);
      }
      // Everything buffered has now been searched; the next pass starts at the newly read bytes.
      scanned_ = pending_.size();
      if (pending_.size() > kOllamaLineCap) return fail("line longer than 1 MiB");
      // After close, the unterminated remainder is returned as the last line, and later calls
      // return kEnd.
      if (closed_) {
        if (pending_.empty()) return Status::kEnd;
        line = std::move(pending_);
        pending_.clear();
        scanned_ = 0;
        return checked(line);
      }
      std::array<char, 8192> buffer;
      const auto read = tiers::receive_some(socket_, buffer.data(), buffer.size(), timeout_);
      // errno is saved at once, before later calls in the switch can change it.
      const int error = errno;
      switch (read.status) {
        case tiers::ReadStatus::kData:
          pending_.append(buffer.data(), read.count);
          break;
        case tiers::ReadStatus::kClosed:
          closed_ = true;
          break;
        case tiers::ReadStatus::kTimedOut:
          return fail(tiers::system_error_text(ETIMEDOUT));
        case tiers::ReadStatus::kFailed:
          return fail(tiers::system_error_text(error));
        case tiers::ReadStatus::kCancelled:  // never: the pull passes no cancel
          return fail(tiers::system_error_text(ECANCELED));
      }
    }
  }

  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  Status checked(const std::string& line) {
    if (support::is_valid_utf8(line)) return Status::kLine;
    return fail("stream did not contain valid UTF-8");
  }
  Status fail(std::string error) {
    error_ = std::move(error);
    return Status::kError;
  }

  const tiers::LoopbackSocket& socket_;
  std::chrono::milliseconds timeout_;
  std::string pending_;
  std::size_t scanned_ = 0;
  bool closed_ = false;
  std::string error_;
};

std::string not_running(const EngineEnvironment& environment) {
  const std::string where = "127.0.0.1:" + std::to_string(environment.ports.ollama);
  // Where the MLX engine cannot be installed, it is no way out.
  if (!environment.mlx_supported) {
    return "Local Ollama is not running on " + where + " (start Ollama, then try again).";
  }
  return "Local Ollama is not running on " + where + " (start Ollama or use MLX 1-Click instead).";
}

}  // namespace

PullLine read_pull_line(std::string_view line) {
  // A line that is empty or all whitespace returns the default PullLine.
  const auto first = line.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  line = line.substr(first, line.find_last_not_of(" \t\r\n\f\v") - first + 1);
  // Text before the first '{' is dropped; a line with no '{' at all returns the default PullLine.
  const auto brace = line.find('{');
  if (brace == std::string_view::npos) return {};
  const auto parsed = tiers::ParsedJson::parse(line.substr(brace));
  if (!parsed || !parsed->root().is_object()) return {};
  const auto& object = parsed->root();
  // An "error" string wins over any status in the same object.
  if (const auto error = object.find("error"); error != object.end() && error->is_string()) {
    return PullLine{PullLine::Kind::kError, error->get<std::string>(), 0, false};
  }
  // A missing or non-string status reads as "pulling".
  std::string status = "pulling";
  if (const auto it = object.find("status"); it != object.end() && it->is_string()) {
    status = it->get<std::string>();
  }
  // Only the exact status "success" counts as done.
  const bool success = status == "success";
  const auto progress =
      progress_of(size_field(object, "completed"), size_field(object, "total"), success);
  return PullLine{PullLine::Kind::kProgress, std::move(status), progress, success};
}

std::string ollama_pull_request(std::uint16_t port) {
  // Content-Length is the exact byte count of kPullBody. Connection: close makes the server close
  // the socket, which ends the stream.
  return "POST /api/pull HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(kPullBody.size()) + "\r\nConnection: close\r\n\r\n" +
         std::string(kPullBody);
}

std::string ollama_tags_request(std::uint16_t port) {
  return "GET /api/tags HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nConnection: close\r\n\r\n";
}

std::expected<void, std::string> run_ollama_pull_lfm3(EngineState& state,
                                                      const std::optional<AppHandle>& app) {
  const std::uint16_t port = state.environment.ports.ollama;
  const auto socket = tiers::connect_loopback(port, kPullConnectTimeout);
  if (!socket) {
    // A port held by another user gets its own message instead of "not running".
    if (socket.error().refusal == tiers::LoopbackRefusal::kForeignOwner) {
      return std::unexpected("Cannot pull: " + tiers::held_by_another_user(port) + ".");
    }
    return std::unexpected(not_running(state.environment));
  }
  if (auto sent = tiers::send_all(*socket, ollama_pull_request(port), kPullWriteTimeout); !sent) {
    return std::unexpected("Failed to contact local Ollama: " + sent.error());
  }
  LineReader reader(*socket, kPullReadTimeout);
  std::string line;
  // Reads up to and including the first empty line, which ends the headers. A stream that ends
  // first leaves the body loop with nothing to read.
  for (;;) {
    const auto status = reader.next(line);
    if (status == LineReader::Status::kError) {
      return std::unexpected("Ollama read error: " + reader.error());
    }
    if (status == LineReader::Status::kEnd || line == "\n" || line == "\r\n") break;
  }
  // The body ends quietly at the end of the stream, a failed read or a bad line.
  while (reader.next(line) == LineReader::Status::kLine) {
    PullLine read = read_pull_line(line);
    if (read.kind == PullLine::Kind::kSkip) continue;
    if (read.kind == PullLine::Kind::kError) {
      return std::unexpected("Ollama pull error: " + read.text);
    }
    // Each progress line is reported at once. Success moves the slot to running and ends the pull.
    update_status(state, app, kOllamaLfm3Id,
                  read.success ? EnginePhase::running : EnginePhase::installing, read.progress_pct,
                  "Ollama: " + read.text);
    if (read.success) return {};
  }
  // The stream ended without success, so the model list decides the outcome.
  if (check_ollama_has_model(port)) {
    update_status(state, app, kOllamaLfm3Id, EnginePhase::running, 100,
                  "lfm3 ready in local Ollama (127.0.0.1:" + std::to_string(port) + ")");
    return {};
  }
  return std::unexpected("Ollama pull ended before lfm3 became available.");
}

bool check_ollama_has_model(std::uint16_t port) {
  const auto socket = tiers::connect_loopback(port, kCheckConnectTimeout);
  if (!socket) return false;
  // One deadline covers the send and every read, so the whole check stays within
  // kCheckReplyTimeout.
  const auto deadline = Clock::now() + kCheckReplyTimeout;
  if (!tiers::send_all(*socket, ollama_tags_request(port), kCheckReplyTimeout)) return false;
  std::string reply;
  std::array<char, 8192> buffer;
  while (reply.size() < kOllamaTagsCap) {
    // ceil gives a sub-millisecond remainder 1 ms instead of 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    const auto read = tiers::receive_some(
        *socket, buffer.data(), std::min(buffer.size(), kOllamaTagsCap - reply.size()), left);
    // A close, timeout or error ends reading; what has arrived so far is still checked.
    if (read.status != tiers::ReadStatus::kData) break;
    reply.append(buffer.data(), read.count);
  }
  // A reply cut at the cap may end inside a character.
  for (int cut = 0; reply.size() >= kOllamaTagsCap && cut < 3 && !support::is_valid_utf8(reply);
       ++cut) {
    reply.pop_back();
  }
  if (!support::is_valid_utf8(reply)) return false;
  // Lowers ASCII letters only, so "LFM3" matches while bytes outside ASCII stay as they are.
  std::transform(reply.begin(), reply.end(), reply.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  // A match anywhere in the reply, headers included, counts.
  return reply.find("lfm3") != std::string::npos;
}

}  // namespace quivra_desktop_lib::engines
