#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "quivra_core/secret_string.hpp"
#include "support/arg_json.hpp"

// The companion socket's wire format: one request line of JSON in, one reply line out. Pure
// functions over bytes, apart from the transport and the handling.
namespace quivra_desktop_lib::ipc_socket {

// Largest request before its line feed.
inline constexpr std::size_t kMaxFrameBytes = 1'048'576;

inline constexpr std::string_view kFrameTooLargeReply =
    "{\"ok\":false,\"error\":\"Frame exceeds 1 MiB cap.\"}\n";
inline constexpr std::string_view kInvalidUtf8Reply =
    "{\"ok\":false,\"error\":\"Invalid UTF-8 frame.\"}\n";

// Gathers the request line from the bytes as they arrive: everything before the first line feed
// (the rest is ignored), or everything up to the end of the stream when no line feed comes.
// Gathered bytes live in a wiping owner.
class FrameReader {
 public:
  enum class Status { need_more, complete, too_large, empty };

  FrameReader() : line_(quivra_core::SecretString::with_capacity(4096)) {}

  // Takes the next bytes read from the peer.
  Status feed(std::string_view bytes);
  // The peer ended its sending side: complete when anything was gathered, else empty.
  Status finish();
  // The request line once complete.
  [[nodiscard]] quivra_core::SecretString take_line() { return std::move(line_); }

 private:
  quivra_core::SecretString line_;
};

// One request. `text` holds user text and stays in wiping memory.
struct SocketRequest {
  std::string op;
  support::ArgString text;  // absent and null read as empty
  std::optional<std::string> target_bundle_id;
  std::optional<std::string> mode;
};

// Reads a request line that is valid UTF-8: white space trimmed from both ends, then one JSON
// object with a string `op`; `text`, `session_id`, `target_bundle_id` and `mode` strings or null;
// other keys ignored. A key written twice, another shape or trailing text: none.
[[nodiscard]] std::optional<SocketRequest> read_socket_request(std::string_view line);

// The two readers behind it, each given the trimmed line. The quick one reads, in one pass, the
// plain shape companions send (an object of those keys alone, each a string or null, `op` a
// string) and gives none for any other line; the general one, a full JSON parser, then decides.
[[nodiscard]] std::optional<SocketRequest> read_plain_socket_request(std::string_view trimmed);
[[nodiscard]] std::optional<SocketRequest> read_socket_request_tree(std::string_view trimmed);

}  // namespace quivra_desktop_lib::ipc_socket
