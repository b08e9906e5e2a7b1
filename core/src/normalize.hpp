#pragma once

#include <string_view>

namespace quivra_core {

// True when `strip_and_normalize_text` would return `text` as it stands. Much faster than
// normalising: it copies nothing and decodes only the characters normalisation could change.
[[nodiscard]] bool is_normalized(std::string_view text) noexcept;

}  // namespace quivra_core
