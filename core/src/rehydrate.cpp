#include <optional>
#include <span>
#include <vector>

#include "byte_search.hpp"
#include "link_contexts.hpp"
#include "normalize.hpp"
#include "quivra_core/engine.hpp"
#include "quivra_core/vault.hpp"

namespace quivra_core::vault {
namespace {

// One placeholder of the reply to be replaced: its byte range and the real value it stands for.
struct Replacement {
  std::size_t start;
  std::size_t end;
  std::string_view real_value;
};

struct ReplyPlan {
  std::vector<Replacement> replacements;
  std::uint64_t withheld_in_links = 0;
};

// Walks the normalised reply once and lists the placeholders to replace, in text order; those
// inside link contexts are only counted. `entries` maps placeholder text to its entry; no token
// longer than `longest` is looked up. The list holds positions and views of the vault's values,
// never copies of them.
template <class Entries>
ReplyPlan plan_replacements(std::string_view text, const Entries& entries, std::size_t longest) {
  ReplyPlan plan;
  // Finds the "["s and the link contexts that hold placeholders; none are kept in a list.
  LinkContextScanner contexts(text);
  // Remembered across "["s, so a long run of "[" finds its "]" once.
  NextOfBytes<1> close_bracket(text, {']'});
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = contexts.next_open_bracket(pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = close_bracket.at_or_after(open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view token = text.substr(open, close - open + 1);
    const auto entry = token.size() <= longest ? entries.find(token) : entries.end();
    if (entry == entries.end()) {
      // Not a placeholder; a nested one ("[[PERSON_1]]") is still found from the next "[".
      pos = open + 1;
      continue;
    }
    pos = close + 1;
    if (contexts.in_link_context(open)) {
      ++plan.withheld_in_links;
      continue;
    }
    plan.replacements.push_back({open, pos, entry->second->real_value.view()});
  }
  return plan;
}

// The size of the reply once every listed placeholder is replaced, or nullopt when it would pass
// `limit`.
std::optional<std::size_t> output_size(std::size_t reply_size,
                                       std::span<const Replacement> replacements,
                                       std::size_t limit) {
  std::size_t size = reply_size;
  for (const Replacement& r : replacements) {
    // A placeholder is never longer than the reply it sits in, so this never wraps.
    size -= r.end - r.start;
    if (r.real_value.size() > limit || size > limit - r.real_value.size()) return std::nullopt;
    size += r.real_value.size();
  }
  if (size > limit) return std::nullopt;
  return size;
}

// The reply as given, whatever its length: nothing is built from the vault.
RehydrateOutcome unchanged_reply(std::string_view reply, bool refused) {
  RehydrateOutcome outcome;
  outcome.text = SecretString(reply);
  outcome.refused_shredded = refused;
  return outcome;
}

}  // namespace

RehydrateOutcome SessionVault::rehydrate_with_linkctx(std::string_view reply,
                                                      std::size_t max_output_bytes) {
  if (check_ttl_and_shred()) return unchanged_reply(reply, true);
  if (entries_.empty()) return unchanged_reply(reply, false);

  // Most replies are normal already and are used as they stand; only the others are copied into
  // normalised form.
  std::optional<NormalizedText> normalized;
  std::string_view text = reply;
  if (!is_normalized(reply)) {
    normalized = strip_and_normalize_text(reply);
    text = normalized->text.view();
  }
  RehydrateOutcome outcome;
  if (text.empty()) return outcome;

  const ReplyPlan plan = plan_replacements(text, entry_by_placeholder_, longest_placeholder_);
  outcome.restored = plan.replacements.size();
  outcome.withheld_in_links = plan.withheld_in_links;
  // Without a placeholder of the vault there is nothing to bound: the normalised reply is never
  // longer than the reply itself.
  if (outcome.restored == 0 && outcome.withheld_in_links == 0) {
    outcome.text = normalized ? std::move(normalized->text) : SecretString(text);
    return outcome;
  }

  // Size the output before building it: real values can be far longer than their placeholders,
  // and an oversized reply must not allocate anything. The counts stay, so callers can account
  // for what the refused output would have restored.
  const auto size = output_size(text.size(), plan.replacements, max_output_bytes);
  if (!size) {
    outcome.output_limit_exceeded = true;
    return outcome;
  }

  // Reserved in full up front: a growing buffer would free copies of real values unwiped.
  outcome.text = SecretString::with_capacity(*size);
  std::size_t copied_up_to = 0;
  for (const Replacement& r : plan.replacements) {
    outcome.text.append(text.substr(copied_up_to, r.start - copied_up_to));
    outcome.text.append(r.real_value);
    copied_up_to = r.end;
  }
  outcome.text.append(text.substr(copied_up_to));
  return outcome;
}

}  // namespace quivra_core::vault
