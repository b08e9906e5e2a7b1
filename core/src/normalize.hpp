#pragma once

#include <cstddef>
#include <string_view>

namespace quivra_core {

// Where `strip_and_normalize_text` would first change `text`: the start of the first character it
// removes or turns into a space, or the text's length when it would return the text as it stands.
[[nodiscard]] std::size_t first_normalization_change(std::string_view text) noexcept;

}  // namespace quivra_core
