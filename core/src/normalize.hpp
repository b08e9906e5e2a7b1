#pragma once

#include <cstddef>
#include <string_view>

namespace quivra_core {

// Learns whether `strip_and_normalize_text` would return a text as it stands, checking only as
// far as asked, so that a walk over the text can check each stretch while its bytes are at hand.
class NormalizationCheck {
 public:
  explicit NormalizationCheck(std::string_view text) : text_(text) {}

  // False as soon as normalisation would change a character that starts before `end`; once
  // false, always false.
  [[nodiscard]] bool unchanged_before(std::size_t end) noexcept;

 private:
  std::string_view text_;
  // Normalisation keeps every character that starts before this position.
  std::size_t checked_ = 0;
  bool changed_ = false;
};

}  // namespace quivra_core
