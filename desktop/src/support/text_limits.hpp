#pragma once

#include <cstddef>
#include <string_view>

namespace quivra_desktop_lib::support {

// `text` without its leading and trailing Unicode white space, then cut after its first
// `max_scalars` Unicode scalar values (an ill-formed byte counts as one). The result views
// `text`; nothing is copied. Any thread.
[[nodiscard]] std::string_view cut_to_scalars(std::string_view text,
                                              std::size_t max_scalars) noexcept;

}  // namespace quivra_desktop_lib::support
