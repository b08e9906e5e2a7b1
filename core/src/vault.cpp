/*
 * Keeps one session's map from detected values to numbered placeholders such as "[IBAN_3]". Values
 * are stored in wiping SecretStrings and found again by canonical key. The canonical index is an
 * open-addressing table hashed with SipHash-1-3 under a per-table random key, with a one-slot
 * cache of the last hit. Each entry also collects the spellings seen for it, indexed once there
 * are many. record is the single path that creates or updates entries. After kVaultTtl, or on
 * move, destruction or request, crypto_shred wipes every secret, and from then on the vault
 * refuses work and reports itself empty.
 */
#include "quivra_core/vault.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstring>
#include <limits>
#include <random>
#include <span>
#include <utility>

namespace quivra_core::vault {
namespace {

// Once a kind's counter passes this value, every new value of that kind fails, since the counter
// is never lowered.
constexpr std::uint64_t kCounterCap = 10'000;

// For example, ("IBAN", 12) gives "[IBAN_12]". The 3 reserved bytes are for the brackets and the
// underscore.
std::string make_placeholder(std::string_view kind, std::uint64_t counter) {
  char digits[24];
  const auto [end, ec] = std::to_chars(std::begin(digits), std::end(digits), counter);
  (void)ec;  // 24 bytes always hold a 64-bit number
  std::string placeholder;
  placeholder.reserve(kind.size() + 3 + static_cast<std::size_t>(end - digits));
  placeholder.push_back('[');
  placeholder.append(kind);
  placeholder.push_back('_');
  placeholder.append(digits, end);
  placeholder.push_back(']');
  return placeholder;
}

// bits must be between 1 and 63; a shift by 64 is undefined. Callers pass only 13, 16, 17, 21 or
// 32.
constexpr std::uint64_t rotate(std::uint64_t x, int bits) noexcept {
  return (x << bits) | (x >> (64 - bits));
}

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() noexcept {
    v0 += v1;
    v1 = rotate(v1, 13) ^ v0;
    v0 = rotate(v0, 32);
    v2 += v3;
    v3 = rotate(v3, 16) ^ v2;
    v0 += v3;
    v3 = rotate(v3, 21) ^ v0;
    v2 += v1;
    v1 = rotate(v1, 17) ^ v2;
    v2 = rotate(v2, 32);
  }
  // One round per message word, which is the "1" of SipHash-1-3.
  void absorb(std::uint64_t m) noexcept {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

// SipHash-1-3 of `text` under the key (k0, k1).
std::uint64_t sip_hash(std::uint64_t k0, std::uint64_t k1, std::string_view text) noexcept {
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
             k1 ^ 0x7465646279746573ULL};
  std::size_t pos = 0;
  for (; pos + 8 <= text.size(); pos += 8) {
    std::uint64_t m = 0;
    // Words are read in host byte order. The hashes are only compared with others from the same
    // process, so the order needs only to be the same each time.
    std::memcpy(&m, text.data() + pos, 8);
    s.absorb(m);
  }
  // The length's low byte sits in the top byte of the last word; the 0 to 7 leftover bytes are
  // copied over its low-address bytes.
  std::uint64_t last = static_cast<std::uint64_t>(text.size()) << 56;
  if (pos < text.size()) std::memcpy(&last, text.data() + pos, text.size() - pos);
  s.absorb(last);
  // Finalisation: flip v2 and run three rounds, the "3" of SipHash-1-3.
  s.v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace

// Draws a fresh 128-bit key per table from two 32-bit draws for each half, so different tables and
// runs hash the same keys differently.
SessionVault::CanonicalIndex::CanonicalIndex() {
  try {
    std::random_device device;
    k0_ = std::uint64_t{device()} << 32 | device();
    k1_ = std::uint64_t{device()} << 32 | device();
  } catch (...) {
    // No random source: the address of this table and the time still differ from run to run.
    k0_ = reinterpret_cast<std::uintptr_t>(this);
    k1_ = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
}

std::uint64_t SessionVault::CanonicalIndex::hash(std::string_view key) const noexcept {
  return sip_hash(k0_, k1_, key);
}

// Linear probing on a power-of-two table that ends at the first empty slot. insert keeps at most
// half the slots filled, so an empty slot always exists and the loop ends. A hit is cached in
// last_ for find_last.
VaultEntry* SessionVault::CanonicalIndex::find(std::uint64_t hash, std::string_view key) noexcept {
  if (slots_.empty()) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.entry == nullptr) return nullptr;
    if (slot.hash == hash && key_of(slot) == key) {
      last_ = slot;
      return slot.entry;
    }
  }
}

// Compares the key text only, with no hash or probe, so a run of sightings of the same key skips
// the table.
VaultEntry* SessionVault::CanonicalIndex::find_last(std::string_view key) const noexcept {
  if (last_.entry == nullptr || key_of(last_) != key) return nullptr;
  return last_.entry;
}

// Does not look for an existing equal key; callers must call find first, as record does. Example:
// with 8 entries in 16 slots, adding a ninth gives 2 * 9 = 18 > 16, so the table grows to 32
// before probing.
void SessionVault::CanonicalIndex::insert(std::uint64_t hash, std::string_view key,
                                          VaultEntry* entry) {
  if (2 * (count_ + 1) > slots_.size()) grow();
  // The slot stores the key's offset and size in keys_, because appending to keys_ may move its
  // buffer.
  const Slot added{hash, keys_.size(), key.size(), entry};
  keys_.append(key);
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i].entry != nullptr) i = (i + 1) & mask;
  slots_[i] = added;
  ++count_;
  last_ = added;
}

// Only the key's home slot is hinted; later probe slots are not.
void SessionVault::CanonicalIndex::prefetch_slot(std::uint64_t hash) const noexcept {
  if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
}

// Looks only at the home slot and matches on the hash alone, so a key stored further along gives
// nullptr, and a colliding key gives another entry. Either way the result is used only as a memory
// hint.
const VaultEntry* SessionVault::CanonicalIndex::prefetch_entry(std::uint64_t hash) const noexcept {
  if (slots_.empty()) return nullptr;
  const Slot& slot = slots_[hash & (slots_.size() - 1)];
  if (slot.entry == nullptr || slot.hash != hash) return nullptr;
  __builtin_prefetch(keys_.data() + slot.offset);
  __builtin_prefetch(slot.entry);
  return slot.entry;
}

void SessionVault::CanonicalIndex::grow() {
  // Sizes start at 16 and double, so they stay powers of two, which the masks require. Slots are
  // placed again from their stored hashes; keys_, count_ and last_ stay valid as they are.
  std::vector<Slot> old(std::max<std::size_t>(16, 2 * slots_.size()));
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.entry == nullptr) continue;
    std::size_t i = slot.hash & mask;
    while (slots_[i].entry != nullptr) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

// Swapping with an empty vector releases the slot storage as well as emptying it.
void SessionVault::CanonicalIndex::clear() noexcept {
  keys_.wipe();
  std::vector<Slot>().swap(slots_);
  count_ = 0;
  last_ = Slot{};
}

SessionVault::SessionVault() : SessionVault(system_clock_source()) {}

// The TTL is counted from this moment on the given clock.
SessionVault::SessionVault(std::shared_ptr<const Clock> clock)
    : clock_(std::move(clock)), created_(clock_->monotonic_now()) {}

// Members start default-constructed and are then filled by take_from.
SessionVault::SessionVault(SessionVault&& other) noexcept {
  take_from(other);
}

SessionVault& SessionVault::operator=(SessionVault&& other) noexcept {
  if (this != &other) {
    // The target's own secrets are wiped before the source's take their place.
    if (!shredded_) crypto_shred();
    take_from(other);
  }
  return *this;
}

SessionVault::~SessionVault() {
  if (!shredded_) crypto_shred();
}

void SessionVault::take_from(SessionVault& other) noexcept {
  // The clock is shared, not moved, so the emptied source can still answer its state queries.
  clock_ = other.clock_;
  created_ = other.created_;
  // Map nodes move with their maps, so the variant index's entry pointers stay valid.
  entries_ = std::move(other.entries_);
  entry_by_placeholder_ = std::move(other.entry_by_placeholder_);
  longest_placeholder_ = other.longest_placeholder_;
  kind_counters_ = std::move(other.kind_counters_);
  // The keys are hashed under the source's key, which comes along with them.
  entry_by_canonical_ = std::move(other.entry_by_canonical_);
  variant_index_ = std::move(other.variant_index_);
  shredded_ = other.shredded_;
  // A moved-from vault refuses all work rather than starting a second numbering.
  other.crypto_shred();
}

// May shred an expired vault before recording; the hash is computed here once and passed to
// record.
std::expected<std::string, std::string> SessionVault::allocate_or_record(
    std::string_view canonical_key, std::string_view kind, std::string_view value,
    std::string_view layer, std::string_view validator, const ReservedTokens& reserved) {
  if (check_ttl_and_shred()) return std::unexpected(std::string(kShreddedMessage));
  const Sighting sighting{canonical_key, kind, value, layer, validator};
  return record(entry_by_canonical_.hash(canonical_key), sighting, reserved);
}

// The name says it: the TTL is not checked here, and only record's shredded_ test guards the loop.
// The loop stops at the first error, and placeholders already appended stay in `placeholders`.
std::expected<void, std::string> SessionVault::record_all_unchecked(
    std::span<const Sighting> sightings, const ReservedTokens& reserved,
    std::vector<std::string>& placeholders) {
  // A lookup waits on memory three times in turn: for its slot, then for the key's text and the
  // entry, then for the entry's value. The lookups ahead are taken through those steps early, so
  // their waits overlap the work in between instead of adding up.
  constexpr std::size_t kSlotsAhead = 8;
  constexpr std::size_t kEntriesAhead = 4;
  constexpr std::size_t kValuesAhead = 2;
  // The hashes of the sightings from the current one to kSlotsAhead on, by index modulo the size.
  std::array<std::uint64_t, 16> hashes{};
  // With 16 slots and 8 hashes ahead, slot i is not overwritten before sighting i has used its
  // hash.
  static_assert(hashes.size() > kSlotsAhead);
  const auto hash_of = [&](std::size_t i) -> std::uint64_t& { return hashes[i % hashes.size()]; };
  const std::size_t count = sightings.size();
  const auto hash_ahead = [&](std::size_t i) {
    hash_of(i) = entry_by_canonical_.hash(sightings[i].canonical_key);
    entry_by_canonical_.prefetch_slot(hash_of(i));
  };
  // Fills the first kSlotsAhead hashes before the loop, which then keeps eight ahead.
  for (std::size_t i = 0; i < std::min(count, kSlotsAhead); ++i) hash_ahead(i);
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kSlotsAhead < count) hash_ahead(i + kSlotsAhead);
    if (i + kEntriesAhead < count) {
      (void)entry_by_canonical_.prefetch_entry(hash_of(i + kEntriesAhead));
    }
    if (i + kValuesAhead < count) {
      // The same hash is hinted a second time here, two steps ahead, now for the entry's value
      // bytes.
      if (const VaultEntry* entry = entry_by_canonical_.prefetch_entry(hash_of(i + kValuesAhead))) {
        __builtin_prefetch(entry->real_value.data());
      }
    }
    auto placeholder = record(hash_of(i), sightings[i], reserved);
    if (!placeholder) return std::unexpected(std::move(placeholder.error()));
    placeholders.push_back(std::move(*placeholder));
  }
  return {};
}

std::expected<std::string, std::string> SessionVault::record(std::uint64_t hash,
                                                             const Sighting& sighting,
                                                             const ReservedTokens& reserved) {
  if (shredded_) return std::unexpected(std::string(kShreddedMessage));
  const auto [canonical_key, kind, value, layer, validator] = sighting;
  // Tries the last-hit cache before probing.
  VaultEntry* known = entry_by_canonical_.find_last(canonical_key);
  if (known == nullptr) known = entry_by_canonical_.find(hash, canonical_key);
  if (known != nullptr) {
    record_sighting(*known, value);
    return known->placeholder;
  }

  // Each kind has its own counter, so numbering is per kind and starts at 1.
  std::uint64_t& counter = kind_counters_.try_emplace(std::string(kind), 0).first->second;
  while (true) {
    // The counter saturates instead of wrapping, and the cap check below fails from then on.
    if (counter != std::numeric_limits<std::uint64_t>::max()) ++counter;
    if (counter > kCounterCap) return std::unexpected(std::string(kSafetyCapMessage));
    std::string placeholder = make_placeholder(kind, counter);
    // Numbers whose placeholder is reserved or already taken are skipped. For example, if
    // "[IBAN_1]" is reserved, the first new IBAN gets "[IBAN_2]".
    if (reserved.contains(placeholder)) continue;
    const auto [it, inserted] = entries_.try_emplace(placeholder);
    if (!inserted) continue;
    VaultEntry& entry = it->second;
    // Keyed by the map's own key string, which is stable while the node lives, because
    // `placeholder` is moved away below.
    entry_by_placeholder_.emplace(it->first, &entry);
    longest_placeholder_ = std::max(longest_placeholder_, it->first.size());
    // Added to the canonical index only after the placeholder has an entry, so a failure at the
    // cap leaves no trace in the index.
    entry_by_canonical_.insert(hash, canonical_key, &entry);
    entry.placeholder = std::move(placeholder);
    entry.real_value = SecretString(value);
    entry.variants.emplace_back(value);
    entry.kind = kind;
    entry.layer = layer;
    entry.validator = validator;
    entry.hits = 1;
    return entry.placeholder;
  }
}

// Up to kUnindexedVariants forms are scanned in order. Past that, the shared index is searched by
// entry address and text.
bool SessionVault::has_variant(const VaultEntry& entry, std::string_view value) const {
  if (entry.variants.size() > kUnindexedVariants) {
    return variant_index_.contains(VariantProbe{&entry, value});
  }
  return std::any_of(entry.variants.begin(), entry.variants.end(),
                     [value](const SecretString& variant) { return variant.view() == value; });
}

void SessionVault::record_sighting(VaultEntry& entry, std::string_view value) {
  // The hit count saturates at its maximum instead of wrapping.
  if (entry.hits != std::numeric_limits<std::uint64_t>::max()) ++entry.hits;
  // The longest form is one of the forms, and most sightings repeat it: then nothing changes.
  // It sits in the entry itself, one step closer than the list of forms.
  if (entry.real_value.view() == value) return;
  // Else the first form is the likeliest; it needs no search.
  if (entry.variants.front().view() != value && !has_variant(entry, value)) {
    entry.variants.emplace_back(value);
    // An entry's first few forms are compared one by one; only a key that collects many has them
    // indexed.
    if (entry.variants.size() == kUnindexedVariants + 1) {
      for (std::size_t i = 0; i < entry.variants.size(); ++i) {
        variant_index_.insert(VariantRef{&entry, i});
      }
    } else if (entry.variants.size() > kUnindexedVariants) {
      variant_index_.insert(VariantRef{&entry, entry.variants.size() - 1});
    }
  }
  // Assigning a fresh owner wipes the old value before its buffer is freed.
  if (value.size() > entry.real_value.size()) entry.real_value = SecretString(value);
}

bool SessionVault::is_expired() const {
  // Expiry uses >=, so a vault is already expired at exactly kVaultTtl.
  return clock_->monotonic_now() - created_ >= kVaultTtl;
}

bool SessionVault::is_shredded() const {
  // A const query cannot shred, so it treats an expired vault as shredded before it is wiped.
  return shredded_ || is_expired();
}

// Returns true whenever the vault is unusable, wiping it on the first call after expiry.
bool SessionVault::check_ttl_and_shred() {
  if (shredded_) return true;
  if (!is_expired()) return false;
  crypto_shred();
  return true;
}

// Returns true only for the call that performed the shred.
bool SessionVault::expire_ttl_if_needed() {
  if (shredded_ || !is_expired()) return false;
  crypto_shred();
  return true;
}

std::size_t SessionVault::len() const {
  return is_shredded() ? 0 : entries_.size();
}

bool SessionVault::is_empty() const {
  return len() == 0;
}

// The pointers point into map nodes and last until the vault is shredded or destroyed.
std::vector<const VaultEntry*> SessionVault::entries() const {
  std::vector<const VaultEntry*> listed;
  if (is_shredded()) return listed;
  listed.reserve(entries_.size());
  for (const auto& [placeholder, entry] : entries_) listed.push_back(&entry);
  return listed;
}

// Secret bytes are wiped in place before the containers free them. The variant index and the
// placeholder map point into entries_, so they are cleared before it.
void SessionVault::crypto_shred() {
  for (auto& [placeholder, entry] : entries_) {
    entry.real_value.wipe();
    for (SecretString& variant : entry.variants) variant.wipe();
  }
  variant_index_.clear();
  entry_by_placeholder_.clear();
  entries_.clear();
  kind_counters_.clear();
  entry_by_canonical_.clear();
  shredded_ = true;
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

}  // namespace quivra_core::vault
