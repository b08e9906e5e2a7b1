#include "quivra_core/vault.hpp"

namespace quivra_core::vault {

RehydrateOutcome SessionVault::rehydrate_with_linkctx(std::string_view reply, std::size_t) {
  return RehydrateOutcome{SecretString(reply), 0, 0, false, false};
}

}  // namespace quivra_core::vault
