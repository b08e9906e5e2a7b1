#include "shell/gtk/app_scheme.hpp"

namespace quivra_desktop_lib::shell::gtk {

std::string app_page_uri(std::string_view page_address) {
  std::string uri(kAppOrigin);
  if (!page_address.starts_with('/')) uri += '/';
  uri += page_address;
  return uri;
}

std::optional<std::string_view> app_request_target(std::string_view uri) {
  // The origin must be followed by the path's slash: "quivra://app.other/" or
  // "quivra://app:1/" are other origins.
  if (!uri.starts_with(kAppOrigin) || uri.size() == kAppOrigin.size() ||
      uri[kAppOrigin.size()] != '/') {
    return std::nullopt;
  }
  std::string_view target = uri.substr(kAppOrigin.size());
  if (const auto fragment = target.find('#'); fragment != std::string_view::npos) {
    target = target.substr(0, fragment);
  }
  return target;
}

}  // namespace quivra_desktop_lib::shell::gtk
