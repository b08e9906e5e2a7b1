#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop_platform.hpp"
#include "platform/x11/clipboard_item.hpp"

namespace quivra_desktop_lib::platform::x11 {

// The hint password managers on X11 put beside a secret; its value "secret" conceals the item.
inline constexpr std::string_view kPasswordHintTarget = "x-kde-passwordManagerHint";
inline constexpr std::string_view kPasswordHintSecret = "secret";

// The seam's types of an item offering `targets`: the plain-text targets we read as one plain-text
// type, image, HTML, RTF and file-list targets as their public.* types, other MIME text types in
// lower case, selection-protocol targets left out, every other name as it is.
// `password_hint` is the item's hint value, if it offers one: "secret" adds the concealed type, or,
// on an item carrying the own write marker (our own transient write), only the transient type.
[[nodiscard]] std::vector<std::string> seam_types(const std::vector<std::string>& targets,
                                                  const std::optional<std::string>& password_hint);

// The X11 item for one write: the text, each marker with an empty value, and with the transient
// marker also the password hint, which asks clipboard managers to leave the item out of their
// history (copyq, parcellite, xfce4-clipman and diodon do not heed it).
[[nodiscard]] ClipboardItem item_for(const ClipboardWrite& write);

}  // namespace quivra_desktop_lib::platform::x11
