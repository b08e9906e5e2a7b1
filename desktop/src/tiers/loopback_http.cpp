/*
 * Runs one HTTP/1.1 exchange with a server on 127.0.0.1. The request is built at its exact size,
 * written under a deadline taken once at the start, and wiped right after the write. The reply is
 * read in fixed chunks up to the cap, decoded as UTF-8 with invalid sequences replaced, and cut
 * after its first blank line. Connecting, writing and reading all share the one `ExchangeBound`,
 * so the order of these steps only spends time and never adds any.
 */
#include "tiers/loopback_http.hpp"

#include <string.h>

#include <algorithm>
#include <array>

#include "quivra_core/unicode.hpp"
#include "tiers/loopback_cancel.hpp"
#include "tiers/loopback_socket.hpp"

namespace quivra_desktop_lib::tiers {
namespace {

using quivra_core::SecretString;

constexpr std::size_t kReadChunk = 4096;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the invalid sequence at the start of `bytes`: the lead byte with the continuation
// bytes that could still have begun a valid character, so "\xE2\x82" followed by text is one
// replacement, not two.
std::size_t invalid_sequence_length(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  std::size_t needed = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // The first continuation byte may have a narrower range than 80..BF: E0 needs A0 or above, ED
  // needs 9F or below, F0 needs 90 or above and F4 needs 8F or below.
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // C0, C1, F5 to FF and a stray continuation byte each count as one invalid byte.
    return 1;
  }
  std::size_t length = 1;
  // Only the first continuation byte has the narrowed range. Example: E2 82 41 gives needed 2, 82
  // fits, 41 breaks the loop, so the result is 2 and one replacement covers both bytes.
  for (; length <= needed && length < bytes.size(); ++length) {
    const unsigned char next = byte(length);
    if (next < low || next > high) break;
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

std::string_view body_of(std::string_view reply) {
  // A CRLF blank line is looked for before a bare LF one, so a CRLF reply whose body holds "\n\n"
  // is not cut inside the body.
  if (const auto at = reply.find("\r\n\r\n"); at != std::string_view::npos) {
    return reply.substr(at + 4);
  }
  if (const auto at = reply.find("\n\n"); at != std::string_view::npos) {
    return reply.substr(at + 2);
  }
  return reply;
}

SecretString build_request(std::uint16_t port, std::string_view method, std::string_view path,
                           std::string_view body) {
  const std::string port_text = std::to_string(port);
  const std::string length_text = std::to_string(body.size());
  constexpr std::string_view kVersion = " HTTP/1.1\r\nHost: 127.0.0.1:";
  constexpr std::string_view kHeaders =
      "\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: ";
  constexpr std::string_view kEnd = "\r\n\r\n";
  // Reserved at its final size: growing would free a copy of the body unwiped.
  SecretString request = SecretString::with_capacity(
      method.size() + 1 + path.size() + kVersion.size() + port_text.size() + kHeaders.size() +
      length_text.size() + kEnd.size() + body.size());
  request.append(method);
  request.append(" ");
  request.append(path);
  request.append(kVersion);
  request.append(port_text);
  request.append(kHeaders);
  request.append(length_text);
  request.append(kEnd);
  request.append(body);
  return request;
}

struct ReadReply {
  SecretString kept;
  ReadStatus end = ReadStatus::kClosed;
};

// Reads the whole reply, up to the cap or until `bound` ends, through one read buffer that is
// wiped afterwards.
ReadReply read_reply(const LoopbackSocket& socket, const ExchangeBound& bound) {
  ReadReply reply{SecretString::with_capacity(kReadChunk)};
  std::array<char, kReadChunk> chunk{};
  for (;;) {
    const ReadResult read = receive_some(socket, chunk.data(), chunk.size(), bound);
    reply.end = read.status;
    if (read.status != ReadStatus::kData) break;
    // The chunk that would pass the cap is dropped and reading stops with `end` still kData, so
    // the bytes kept so far are returned as a complete reply.
    if (reply.kept.size() + read.count > kLoopbackReplyCap) break;
    reply.kept.append(std::string_view(chunk.data(), read.count));
  }
  // explicit_bzero cannot be dropped as a dead store, so the stack chunk really is cleared.
  explicit_bzero(chunk.data(), chunk.size());
  return reply;
}

}  // namespace

SecretString decode_utf8_lossy(std::string_view bytes) {
  SecretString out = SecretString::with_capacity(bytes.size() + bytes.size() / 2);
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const auto decoded = quivra_core::unicode::decode_at(bytes, pos);
    if (decoded.valid) {
      out.append(bytes.substr(pos, decoded.length));
      pos += decoded.length;
    } else {
      out.append(kReplacement);
      pos += invalid_sequence_length(bytes.substr(pos));
    }
  }
  return out;
}

std::expected<SecretString, std::string> loopback_http_request(std::uint16_t port,
                                                               std::string_view method,
                                                               std::string_view path,
                                                               std::optional<std::string_view> body,
                                                               std::chrono::milliseconds timeout,
                                                               const LoopbackCancel* cancel) {
  // Taken once: each wait gets only what is left, so trickled bytes cannot stretch the exchange.
  const ExchangeBound bound{std::chrono::steady_clock::now() + timeout, cancel};
  // The deadline was taken before connecting, so the connect's time also counts against the write
  // and the read.
  auto socket = connect_loopback(port, std::min(kLoopbackConnectTimeout, timeout));
  if (!socket) return std::unexpected(std::move(socket.error().message));
  {
    // An absent body is sent with Content-Length: 0.
    SecretString request = build_request(port, method, path, body.value_or(""));
    const auto written = send_all(*socket, request.view(), bound);
    // The request is wiped whether or not the write succeeded.
    request.wipe();
    if (!written) {
      // Told apart from other failures by the clock, not by the system's (localised) text.
      if (std::chrono::steady_clock::now() >= bound.deadline && !(cancel && cancel->raised())) {
        return std::unexpected(std::string(kLoopbackWriteTimedOut));
      }
      return std::unexpected("Loopback write failed: " + written.error());
    }
  }
  const ReadReply raw = read_reply(*socket, bound);
  // Only a time-out and a cancel are errors. A close or any other read status falls through and
  // returns whatever was kept.
  if (raw.end == ReadStatus::kTimedOut) return std::unexpected(std::string(kLoopbackReadTimedOut));
  if (raw.end == ReadStatus::kCancelled) return std::unexpected(std::string(kLoopbackCancelled));
  // The reply is decoded before it is cut, so the blank-line search runs on the decoded text. The
  // body is then copied into its own SecretString.
  const SecretString decoded = decode_utf8_lossy(raw.kept.view());
  return SecretString(body_of(decoded.view()));
}

}  // namespace quivra_desktop_lib::tiers
