#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quivra_core/clock.hpp"
#include "quivra_core/secret_string.hpp"

namespace quivra_core::vault {

using quivra_core::zeroize_string;

// Fixed lifetime of a vault, counted from its creation on the monotonic clock.
inline constexpr std::chrono::seconds kVaultTtl{1800};
// Largest rehydrated text the callers accept.
inline constexpr std::size_t kRehydrateOutputLimit = 1'048'576;

inline constexpr std::string_view kShreddedMessage =
    "SessionVault has been cryptographically shredded (HTTP 410 Gone)";
inline constexpr std::string_view kSafetyCapMessage = "Placeholder allocator safety cap exceeded";

// Placeholder-shaped tokens the user already has in the text being scrubbed, such as "[PERSON_1]";
// the vault never hands them out.
using ReservedTokens = std::set<std::string, std::less<>>;

// One placeholder and the real value behind it.
struct VaultEntry {
  std::string placeholder;
  // The longest surface form recorded (the first among equally long ones).
  SecretString real_value;
  // Every distinct surface form, in the order first seen.
  std::vector<SecretString> variants;
  std::string kind;
  std::string layer;
  std::string validator;
  std::uint64_t hits = 1;
};

// The result of one rehydration.
struct RehydrateOutcome {
  SecretString text;
  // Placeholders replaced by their real values.
  std::uint64_t restored = 0;
  // Vault placeholders left in place because they start inside a link context.
  std::uint64_t withheld_in_links = 0;
  // The vault was shredded or expired; `text` is the reply unchanged.
  bool refused_shredded = false;
  // The output would have passed the caller's limit: `text` is empty, while `restored` and
  // `withheld_in_links` still say what the refused output would have held. Read this before the
  // counts.
  bool output_limit_exceeded = false;
};

// The in-memory store of real values behind placeholders. Lives 1800 s from creation, can be
// crypto-shredded at any time and refuses all work afterwards. Has no lock: one thread at a time.
// Moving a vault moves its contents; destroying or overwriting a live vault shreds it first.
class SessionVault {
 public:
  // An empty vault created now on the system's monotonic clock.
  SessionVault();
  // An empty vault created now on `clock`, which also times the scrubs that use this vault.
  explicit SessionVault(std::shared_ptr<const Clock> clock);
  SessionVault(const SessionVault&) = delete;
  SessionVault& operator=(const SessionVault&) = delete;
  SessionVault(SessionVault&& other) noexcept;
  SessionVault& operator=(SessionVault&& other) noexcept;
  ~SessionVault();

  // The placeholder of `canonical_key`, handing out the kind's next free number for a new key and
  // recording `value` as a surface form. Errors: kShreddedMessage when shredded or expired (an
  // expired vault is shredded first), kSafetyCapMessage past 10000 numbers of one kind.
  [[nodiscard]] std::expected<std::string, std::string> allocate_or_record(
      std::string_view canonical_key, std::string_view kind, std::string_view value,
      std::string_view layer, std::string_view validator, const ReservedTokens& reserved);
  // One finding to record: the arguments of allocate_or_record.
  struct Sighting {
    std::string_view canonical_key;
    std::string_view kind;
    std::string_view value;
    std::string_view layer;
    std::string_view validator;
  };
  // `allocate_or_record` for every sighting in order, without reading the clock: for a caller
  // that records many findings at once and calls check_ttl_and_shred after the last of them,
  // discarding every placeholder it got if the vault is shredded then (a lifetime that ended on
  // the way shreds what was recorded). Appends each placeholder to `placeholders`. Still refuses
  // a shredded vault and numbers past the cap: stops at the first refusal and returns its message.
  // While one sighting is recorded, what the next ones will read is loaded into the cache, so the
  // many lookups of a dense text overlap their waits for memory.
  [[nodiscard]] std::expected<void, std::string> record_all_unchecked(
      std::span<const Sighting> sightings, const ReservedTokens& reserved,
      std::vector<std::string>& placeholders);

  // True when shredded or expired. Never shreds.
  [[nodiscard]] bool is_shredded() const;
  // True once the lifetime has ended, whether or not the vault was shredded before. Never shreds.
  [[nodiscard]] bool is_expired() const;
  // True when the vault is shredded on return; shreds an expired vault.
  bool check_ttl_and_shred();
  // True only when this very call shredded an expired vault.
  bool expire_ttl_if_needed();
  // Number of entries; 0 when shredded or expired. Never shreds.
  [[nodiscard]] std::size_t len() const;
  [[nodiscard]] bool is_empty() const;
  // The live entries in byte order of their placeholders; empty when shredded or expired.
  [[nodiscard]] std::vector<const VaultEntry*> entries() const;
  // Wipes every real value, variant and canonical key, drops everything and marks the vault
  // shredded for good.
  void crypto_shred();

  // Replaces the vault's placeholders in `reply` by their real values, except inside link
  // contexts (link targets, reference definitions, mark-up tags, style URLs, bare URLs). A
  // shredded or expired vault (shredded on the way) refuses and returns the reply unchanged. A
  // reply without a placeholder of the vault comes back as given (empty vault) or normalised,
  // whatever its length; otherwise an output that would pass `max_output_bytes` is refused with
  // nothing built and the planned counts. Never fails.
  [[nodiscard]] RehydrateOutcome rehydrate_with_linkctx(
      std::string_view reply, std::size_t max_output_bytes = kRehydrateOutputLimit);

  // The clock the vault measures its lifetime on.
  [[nodiscard]] const Clock& clock() const { return *clock_; }
  // The same clock as shared ownership, for a caller that reads it after giving the vault up.
  [[nodiscard]] const std::shared_ptr<const Clock>& clock_ptr() const { return clock_; }

 private:
  // One variant of one entry, by position; holds no text. Lets a repeated surface form be found
  // in logarithmic time however many forms a key collects; only entries with more forms than
  // kUnindexedVariants are indexed.
  struct VariantRef {
    const VaultEntry* entry;
    std::size_t index;
  };
  struct VariantProbe {
    const VaultEntry* entry;
    std::string_view value;
  };
  struct VariantLess {
    using is_transparent = void;
    static VariantProbe probe(const VariantRef& r) noexcept {
      return {r.entry, r.entry->variants[r.index].view()};
    }
    static VariantProbe probe(const VariantProbe& p) noexcept { return p; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const noexcept {
      const VariantProbe x = probe(a);
      const VariantProbe y = probe(b);
      if (x.entry != y.entry) return std::less<const VaultEntry*>{}(x.entry, y.entry);
      return x.value < y.value;
    }
  };

  // Canonical key -> entry. Keys are hashed with SipHash under a key of this vault's own, drawn at
  // random when it is made, so no text can be crafted to make them collide. Every finding of every
  // scrub looks its key up, so the table is flat: a probe reads one slot, which holds the hash, and
  // then the key's text, kept with all others in one wiping buffer. The key found last is
  // remembered, so a finding that repeats the one before (a text dense with one term) hashes
  // nothing.
  class CanonicalIndex {
   public:
    CanonicalIndex();
    [[nodiscard]] std::uint64_t hash(std::string_view key) const noexcept;
    // The entry of `key` (whose hash is `hash`), or null.
    [[nodiscard]] VaultEntry* find(std::uint64_t hash, std::string_view key) noexcept;
    // The entry of `key` when it is the key found or added last, else null; hashes nothing.
    [[nodiscard]] VaultEntry* find_last(std::string_view key) const noexcept;
    // Adds `key`, which is not in the table yet.
    void insert(std::uint64_t hash, std::string_view key, VaultEntry* entry);
    // Starts loading the slot a key of this hash is looked for in first. A hint only.
    void prefetch_slot(std::uint64_t hash) const noexcept;
    // The entry of the slot a key of this hash is looked for in first, when that slot holds this
    // hash (it then most likely holds the key), after starting to load it and the key's text.
    // A hint only: null when the slot is empty or holds another hash.
    [[nodiscard]] const VaultEntry* prefetch_entry(std::uint64_t hash) const noexcept;
    // Wipes every key and forgets every entry.
    void clear() noexcept;

   private:
    struct Slot {
      std::uint64_t hash = 0;
      std::size_t offset = 0;
      std::size_t length = 0;
      // Null in an empty slot.
      VaultEntry* entry = nullptr;
    };
    [[nodiscard]] std::string_view key_of(const Slot& slot) const noexcept {
      return keys_.view().substr(slot.offset, slot.length);
    }
    void grow();

    std::uint64_t k0_ = 0;
    std::uint64_t k1_ = 0;
    // A power of two in size, at most half full; linear probing.
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
    SecretString keys_;
    Slot last_;
  };

  // `allocate_or_record` of a sighting whose key hashes to `hash`, without reading the clock.
  [[nodiscard]] std::expected<std::string, std::string> record(std::uint64_t hash,
                                                               const Sighting& sighting,
                                                               const ReservedTokens& reserved);
  // Records one more sighting of a known entry under the surface form `value`.
  void record_sighting(VaultEntry& entry, std::string_view value);
  // True when `value` is one of the entry's surface forms.
  [[nodiscard]] bool has_variant(const VaultEntry& entry, std::string_view value) const;
  // Entries with up to this many surface forms are searched without the index.
  static constexpr std::size_t kUnindexedVariants = 8;
  // Takes over `other`'s contents and leaves `other` shredded and empty.
  void take_from(SessionVault& other) noexcept;

  std::shared_ptr<const Clock> clock_;
  std::chrono::nanoseconds created_{};
  // Keyed by placeholder text, so iteration is in byte order of the placeholders.
  std::map<std::string, VaultEntry, std::less<>> entries_;
  // The same entries hashed by their placeholder (a view of the key above, which never moves), for
  // rehydration, which looks up every bracketed token of a reply.
  std::unordered_map<std::string_view, const VaultEntry*> entry_by_placeholder_;
  // No longer token can be a placeholder; rehydration never hashes one (a reply can bracket
  // hundreds of kilobytes, again and again).
  std::size_t longest_placeholder_ = 0;
  // Per kind, the last number tried.
  std::map<std::string, std::uint64_t, std::less<>> kind_counters_;
  // Looked up through plain views, so no unwiped copy of a key is ever made. Entries are map
  // nodes, which never move, so the pointers stay valid until the vault is shredded.
  CanonicalIndex entry_by_canonical_;
  std::set<VariantRef, VariantLess> variant_index_;
  bool shredded_ = false;
};

}  // namespace quivra_core::vault
