#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace quivra_desktop_lib::state {

// One live vault entry as the front end may see it: never any part of the real value.
struct VaultItemMeta {
  std::string placeholder;
  std::string kind;
  // The entry's hit count.
  std::uint64_t count = 0;
  // "Protected in volatile RAM ({n} chars)", n the characters of the real value.
  std::string masked_preview;
};

// Keys placeholder, kind, count, maskedPreview.
void to_json(nlohmann::ordered_json& out, const VaultItemMeta& item);

}  // namespace quivra_desktop_lib::state
