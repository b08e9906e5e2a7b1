#pragma once

#include <cstddef>

#include "platform/x11/selection_reader.hpp"
#include "platform/x11/x11_connection.hpp"
#include "platform/x11/x11_session.hpp"

namespace quivra_desktop_lib::platform::x11 {

// The text of the item another client owns, asked of it through `reader` by the forms `list` (its
// answer to TARGETS) names, as X11Session::text describes; the whole read ends by `deadline`.
[[nodiscard]] TextRead read_foreign_text(Connection& connection, SelectionReader& reader,
                                         const FetchedAtoms& list, std::size_t max_bytes,
                                         SteadyTime deadline);

}  // namespace quivra_desktop_lib::platform::x11
