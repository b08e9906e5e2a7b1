/*
 * Turns what a companion sends into one request: FrameReader gathers the first line under the 1
 * MiB cap, and read_socket_request reads the trimmed line. A one-pass scanner handles the flat
 * shape companions send; whenever it gives none, the full tree parser reads the line again and
 * decides. Both readers move the decoded `text` into the result, while `op`, `target_bundle_id`
 * and `mode` are copied out as plain strings.
 */
#include "ipc_socket/socket_protocol.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "quivra_core/unicode.hpp"
#include "support/json_text.hpp"

namespace quivra_desktop_lib::ipc_socket {

// Only bytes before this chunk's first line feed count, and the cap is checked before appending.
// Example: with 1,048,000 bytes gathered, a 4096-byte chunk without a line feed makes 1,052,096
// and gives too_large, while a line of exactly kMaxFrameBytes still fits.
FrameReader::Status FrameReader::feed(std::string_view bytes) {
  const auto end = bytes.find('\n');
  const std::size_t take = end == std::string_view::npos ? bytes.size() : end;
  if (line_.size() + take > kMaxFrameBytes) return Status::too_large;
  line_.append(bytes.substr(0, take));
  return end == std::string_view::npos ? Status::need_more : Status::complete;
}

// A stream closed after some bytes but no line feed still yields a request; one closed before any
// byte yields nothing to answer.
FrameReader::Status FrameReader::finish() {
  return line_.empty() ? Status::empty : Status::complete;
}

namespace {

using support::ArgJson;
using support::ArgString;

// A string member, or null/absent as none; any other type fails.
bool read_optional_string(support::ArgJson& request, std::string_view key,
                          std::optional<support::ArgString>& out) {
  const auto member = request.find(key);
  // Absent and null both leave `out` empty and succeed; a number, boolean, array or object fails
  // the whole request.
  if (member == request.end() || member->is_null()) return true;
  if (!member->is_string()) return false;
  out = std::move(member->get_ref<support::ArgString&>());
  return true;
}

std::optional<std::string> plain(std::optional<support::ArgString> value) {
  if (!value) return std::nullopt;
  return std::string(value->data(), value->size());
}

// JSON's own white space.
std::size_t skip_json_space(std::string_view text, std::size_t at) {
  while (at < text.size() &&
         (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) {
    ++at;
  }
  return at;
}

bool at_byte(std::string_view text, std::size_t at, char byte) {
  return at < text.size() && text[at] == byte;
}

}  // namespace

std::optional<SocketRequest> read_socket_request(std::string_view line) {
  const std::string_view trimmed = quivra_core::unicode::trim_white_space(line);
  // A none from the scanner is not a refusal, only a hand-off to the full parse.
  if (auto request = read_plain_socket_request(trimmed)) return request;
  return read_socket_request_tree(trimmed);
}

std::optional<SocketRequest> read_plain_socket_request(std::string_view trimmed) {
  enum Key : std::uint8_t { kOp, kText, kSessionId, kTargetBundleId, kMode };
  constexpr std::array<std::string_view, 5> kKeys = {"op", "text", "session_id", "target_bundle_id",
                                                     "mode"};
  std::array<std::optional<ArgString>, kKeys.size()> values;
  std::array<bool, kKeys.size()> seen{};

  std::size_t at = skip_json_space(trimmed, 0);
  if (!at_byte(trimmed, at, '{')) return std::nullopt;
  at = skip_json_space(trimmed, at + 1);
  for (;;) {
    // Every member must start with a quoted name, so `{}` and a trailing comma end the scan here.
    if (!at_byte(trimmed, at, '"')) return std::nullopt;
    ArgString name;
    const auto name_end = support::decode_json_string(trimmed, at + 1, name);
    if (!name_end) return std::nullopt;
    const auto* key = std::find(kKeys.begin(), kKeys.end(), std::string_view(name));
    // An unknown key ends the scan; the full parser then reads the line and ignores that key.
    if (key == kKeys.end()) return std::nullopt;
    const auto index = static_cast<std::size_t>(key - kKeys.begin());
    // A repeated key is refused by both readers, so such a line is refused.
    if (seen[index]) return std::nullopt;
    seen[index] = true;

    at = skip_json_space(trimmed, *name_end);
    if (!at_byte(trimmed, at, ':')) return std::nullopt;
    at = skip_json_space(trimmed, at + 1);
    // Only the literal null or a string is taken; any other value ends the scan, and the full
    // parser then refuses it for these keys.
    if (trimmed.substr(at).starts_with("null")) {
      at += 4;
    } else if (at_byte(trimmed, at, '"')) {
      ArgString& value = values[index].emplace();
      // The text is most of the line: one buffer, never outgrown.
      if (index == kText) value.reserve(trimmed.size() - at);
      const auto value_end = support::decode_json_string(trimmed, at + 1, value);
      if (!value_end) return std::nullopt;
      at = *value_end;
    } else {
      return std::nullopt;
    }

    at = skip_json_space(trimmed, at);
    if (at_byte(trimmed, at, '}')) break;
    if (!at_byte(trimmed, at, ',')) return std::nullopt;
    at = skip_json_space(trimmed, at + 1);
  }
  // `at` is on the closing brace: only white space may follow it, and `op` must have been a string
  // rather than null or absent.
  if (skip_json_space(trimmed, at + 1) != trimmed.size() || !values[kOp]) return std::nullopt;

  SocketRequest result;
  result.op.assign(values[kOp]->data(), values[kOp]->size());
  if (values[kText]) result.text = std::move(*values[kText]);
  result.target_bundle_id = plain(std::move(values[kTargetBundleId]));
  result.mode = plain(std::move(values[kMode]));
  return result;
}

std::optional<SocketRequest> read_socket_request_tree(std::string_view trimmed) {
  auto parsed = support::parse_arg_json(trimmed, support::DuplicateKeys::refuse);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  support::ArgJson& request = *parsed;
  const auto op = request.find("op");
  if (op == request.end() || !op->is_string()) return std::nullopt;

  std::optional<support::ArgString> text, session, target, mode;
  if (!read_optional_string(request, "text", text) ||
      !read_optional_string(request, "session_id", session) ||
      !read_optional_string(request, "target_bundle_id", target) ||
      !read_optional_string(request, "mode", mode)) {
    return std::nullopt;
  }
  const auto& op_text = op->get_ref<const support::ArgString&>();
  SocketRequest result;
  result.op.assign(op_text.data(), op_text.size());
  if (text) result.text = std::move(*text);
  result.target_bundle_id = plain(std::move(target));
  result.mode = plain(std::move(mode));
  return result;
}

}  // namespace quivra_desktop_lib::ipc_socket
