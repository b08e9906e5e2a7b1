// Feeds arbitrary bytes, cut into chunks the input chooses, through the companion socket's frame
// reader and the handling of one request on a fresh state (Tier 2 off, so nothing leaves the
// process). Whatever arrives, the server answers with nothing or one compact JSON object line, and
// a request line the quick reader reads is read alike by the JSON parser.
//
// Layout: repeated (one byte giving a chunk's length, the chunk) until the input ends.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "fuzz_support.hpp"
#include "ipc_socket/socket_handling.hpp"
#include "ipc_socket/socket_protocol.hpp"
#include "platform/simulated/simulated_desktop.hpp"
#include "quivra_core/unicode.hpp"
#include "support/utf8.hpp"

namespace {

using quivra_desktop_lib::ipc_socket::FrameReader;

void check_reply(std::string_view reply) {
  quivra_fuzz::require(!reply.empty() && reply.back() == '\n', "a reply is one line");
  reply.remove_suffix(1);
  quivra_fuzz::require(reply.find('\n') == std::string_view::npos,
                       "a reply has no inner line feed");
  const auto parsed = nlohmann::ordered_json::parse(reply, nullptr, false);
  quivra_fuzz::require(parsed.is_object() && parsed.contains("ok") && parsed["ok"].is_boolean(),
                       "a reply is an object with a boolean ok first");
  quivra_fuzz::require(parsed.dump() == reply, "a reply is compact JSON");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quivra_desktop_lib;
  quivra_fuzz::ByteReader in(data, size);
  FrameReader reader;
  FrameReader::Status status = FrameReader::Status::need_more;
  while (status == FrameReader::Status::need_more) {
    const std::size_t length = in.byte();
    const std::string_view chunk = in.take(length);
    if (chunk.empty()) {
      status = reader.finish();
      break;
    }
    status = reader.feed(chunk);
  }
  if (status == FrameReader::Status::too_large) {
    check_reply(ipc_socket::kFrameTooLargeReply);
    return 0;
  }
  if (status != FrameReader::Status::complete) return 0;

  auto clock = std::make_shared<quivra_core::SimulatedClock>();
  state::DesktopState shared(clock, Environment::with({}));
  lock_state(shared)->tiers.tier2_gliner_enabled = false;
  platform::simulated::SimulatedDesktop desktop;
  const tiers::TierEnvironment tier_env;
  const auto line = reader.take_line();
  if (support::is_valid_utf8(line.view())) {
    const auto trimmed = quivra_core::unicode::trim_white_space(line.view());
    if (const auto quick = ipc_socket::read_plain_socket_request(trimmed)) {
      const auto tree = ipc_socket::read_socket_request_tree(trimmed);
      quivra_fuzz::require(tree && tree->op == quick->op && tree->text == quick->text &&
                               tree->target_bundle_id == quick->target_bundle_id &&
                               tree->mode == quick->mode,
                           "the quick reader reads a request as the parser does");
    }
  }
  const auto reply = ipc_socket::handle_request_line(
      line.view(), ipc_socket::SocketServices{shared, desktop, tier_env});
  check_reply(reply.view());
  return 0;
}
