#include "quivra_core/vault.hpp"

namespace quivra_core::vault {

SessionVault::SessionVault() : SessionVault(system_clock_source()) {}
SessionVault::SessionVault(std::shared_ptr<const Clock> clock)
    : clock_(std::move(clock)), created_(clock_->monotonic_now()) {}
SessionVault::SessionVault(SessionVault&& other) noexcept = default;
SessionVault& SessionVault::operator=(SessionVault&& other) noexcept = default;
SessionVault::~SessionVault() = default;

std::expected<std::string, std::string> SessionVault::allocate_or_record(
    std::string_view, std::string_view, std::string_view, std::string_view, std::string_view,
    const ReservedTokens&) {
  return std::unexpected(std::string(kShreddedMessage));
}
bool SessionVault::is_expired() const { return false; }
bool SessionVault::is_shredded() const { return shredded_; }
bool SessionVault::check_ttl_and_shred() { return shredded_; }
bool SessionVault::expire_ttl_if_needed() { return false; }
std::size_t SessionVault::len() const { return 0; }
bool SessionVault::is_empty() const { return true; }
std::vector<const VaultEntry*> SessionVault::entries() const { return {}; }
void SessionVault::crypto_shred() { shredded_ = true; }

}  // namespace quivra_core::vault
