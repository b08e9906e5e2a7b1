#include "shell/gtk/page_call.hpp"

#include "page/bridge_protocol.hpp"

namespace quivra_desktop_lib::shell::gtk {

std::expected<PageCall, std::string> read_page_call(std::string_view message) {
  // The bridge's reader decides what is a call; the arguments are then read again into wiping
  // memory, the form every command reader takes.
  auto checked = page::parse_bridge_call(message);
  if (!checked) return std::unexpected(checked.error());
  auto tree = support::parse_arg_json(message, support::DuplicateKeys::keep_last);
  if (!tree || !tree->is_object()) return std::unexpected("Message is not JSON.");
  PageCall call{std::move(checked->cmd), support::ArgJson(nullptr)};
  if (const auto args = tree->find("args"); args != tree->end()) call.args = std::move(*args);
  return call;
}

}  // namespace quivra_desktop_lib::shell::gtk
