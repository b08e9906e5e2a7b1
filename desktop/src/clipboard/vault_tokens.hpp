#pragma once

#include <string_view>

#include "quivra_core/vault.hpp"

namespace quivra_desktop_lib::clipboard {

// Whether `text` holds, anywhere, the placeholder of a live entry of `vault`. False for an empty,
// shredded or expired vault. Linear in the text whatever the number of entries.
[[nodiscard]] bool contains_active_vault_token(std::string_view text,
                                               const quivra_core::vault::SessionVault& vault);

}  // namespace quivra_desktop_lib::clipboard
