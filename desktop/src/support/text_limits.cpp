#include "support/text_limits.hpp"

#include "quivra_core/unicode.hpp"
#include "support/utf8.hpp"

namespace quivra_desktop_lib::support {

std::string_view cut_to_scalars(std::string_view text, std::size_t max_scalars) noexcept {
  const std::string_view trimmed = quivra_core::unicode::trim_white_space(text);
  std::size_t pos = 0;
  for (std::size_t taken = 0; taken < max_scalars && pos < trimmed.size(); ++taken) {
    (void)decode_utf8(trimmed, pos);
  }
  return trimmed.substr(0, pos);
}

}  // namespace quivra_desktop_lib::support
