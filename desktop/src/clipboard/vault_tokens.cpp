#include "clipboard/vault_tokens.hpp"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace quivra_desktop_lib::clipboard {

namespace {

// "[KIND_n]": brackets only at both ends, so an occurrence in a text starts at a '[' and ends at
// the first ']' after it.
bool is_bracketed(std::string_view placeholder) noexcept {
  return placeholder.size() >= 2 && placeholder.front() == '[' && placeholder.back() == ']' &&
         placeholder.substr(1, placeholder.size() - 2).find_first_of("[]") ==
             std::string_view::npos;
}

}  // namespace

bool contains_active_vault_token(std::string_view text,
                                 const quivra_core::vault::SessionVault& vault) {
  if (vault.is_empty() || vault.is_shredded()) return false;
  std::unordered_set<std::string_view> bracketed;
  std::size_t longest = 0;
  for (const quivra_core::vault::VaultEntry* entry : vault.entries()) {
    const std::string_view placeholder = entry->placeholder;
    if (is_bracketed(placeholder)) {
      bracketed.insert(placeholder);
      longest = std::max(longest, placeholder.size());
    } else if (!placeholder.empty() && text.find(placeholder) != std::string_view::npos) {
      return true;
    }
  }
  if (bracketed.empty()) return false;
  // The first ']' after a '[' is also the first after every later '[' before it, so each ']' is
  // searched for once.
  std::size_t close = 0;
  for (std::size_t open = text.find('['); open != std::string_view::npos;
       open = text.find('[', open + 1)) {
    if (close <= open) {
      close = text.find(']', open + 1);
      if (close == std::string_view::npos) return false;
    }
    const std::size_t length = close - open + 1;
    if (length <= longest && bracketed.contains(text.substr(open, length))) return true;
  }
  return false;
}

}  // namespace quivra_desktop_lib::clipboard
