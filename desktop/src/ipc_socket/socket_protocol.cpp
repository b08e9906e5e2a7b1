#include "ipc_socket/socket_protocol.hpp"

#include "quivra_core/unicode.hpp"

namespace quivra_desktop_lib::ipc_socket {

FrameReader::Status FrameReader::feed(std::string_view bytes) {
  const auto end = bytes.find('\n');
  const std::size_t take = end == std::string_view::npos ? bytes.size() : end;
  if (line_.size() + take > kMaxFrameBytes) return Status::too_large;
  line_.append(bytes.substr(0, take));
  return end == std::string_view::npos ? Status::need_more : Status::complete;
}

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
  if (member == request.end() || member->is_null()) return true;
  if (!member->is_string()) return false;
  out = std::move(member->get_ref<support::ArgString&>());
  return true;
}

std::optional<std::string> plain(std::optional<support::ArgString> value) {
  if (!value) return std::nullopt;
  return std::string(value->data(), value->size());
}

}  // namespace

std::optional<SocketRequest> read_socket_request(std::string_view line) {
  auto parsed = support::parse_arg_json(quivra_core::unicode::trim_white_space(line),
                                        support::DuplicateKeys::refuse);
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
