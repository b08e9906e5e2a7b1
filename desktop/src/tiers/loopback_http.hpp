#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quivra_core/secret_string.hpp"

namespace quivra_desktop_lib::tiers {

// The most reply bytes kept; what follows is not read.
inline constexpr std::size_t kLoopbackReplyCap = 262'144;
// Fixed: a server that is not listening shows within this.
inline constexpr std::chrono::milliseconds kLoopbackConnectTimeout{120};

class LoopbackCancel;

// What ends a loopback exchange before the server does.
inline constexpr std::string_view kLoopbackReadTimedOut = "Loopback read timed out";
// The request's write ran out of the exchange's time: a peer that takes the connection but stops
// reading.
inline constexpr std::string_view kLoopbackWriteTimedOut =
    "Loopback write failed: Connection timed out";
inline constexpr std::string_view kLoopbackCancelled = "Loopback exchange cancelled";

// One HTTP/1.1 exchange with 127.0.0.1:`port`: sends `method` `path` with exactly the headers
// Host, Connection: close, Content-Type: application/json and Content-Length, then `body` (absent
// is empty), and reads until the server closes, a read fails or the next read would pass
// `kLoopbackReplyCap`. Returns the reply body: the decoded reply (invalid UTF-8 as U+FFFD) after
// its first blank line ("\r\n\r\n", else "\n\n", else all of it). The status and headers are
// not looked at, chunked bodies are not decoded.
//
// `timeout` bounds the whole exchange (connect, write and read), taken once at the start, so an
// engine that trickles its answer cannot hold the caller longer; the connect alone is also bounded
// by `kLoopbackConnectTimeout`. A raised `cancel` (not owned; may be null) ends any wait at once.
//
// Errors: those of `connect_loopback` when no connection is made in time or its server end belongs
// to another user's program (nothing is sent then), "Loopback write failed: {text}" when the
// request cannot be written (kLoopbackWriteTimedOut when the time-out ends the write), and
// kLoopbackReadTimedOut when the time-out ends the exchange
// while the reply is still coming, kLoopbackCancelled when `cancel` ends it. Every buffer that
// held the request or the reply is wiped; the body comes in a wiping owner. Blocks the calling
// thread; any thread.
[[nodiscard]] std::expected<quivra_core::SecretString, std::string> loopback_http_request(
    std::uint16_t port, std::string_view method, std::string_view path,
    std::optional<std::string_view> body, std::chrono::milliseconds timeout,
    const LoopbackCancel* cancel = nullptr);

// `bytes` as UTF-8 with each invalid sequence (its longest start of a valid sequence, or one byte)
// replaced by U+FFFD.
[[nodiscard]] quivra_core::SecretString decode_utf8_lossy(std::string_view bytes);

}  // namespace quivra_desktop_lib::tiers
