#include <span>

#include "link_contexts.hpp"
#include "quivra_core/engine.hpp"
#include "quivra_core/vault.hpp"

namespace quivra_core::vault {
namespace {

struct WalkCounts {
  std::uint64_t restored = 0;
  std::uint64_t withheld_in_links = 0;
};

// Walks the normalised reply once and hands `emit` the output chunk by chunk: stretches of the
// reply as they stand and the real values that replace placeholders. Stops as soon as `emit`
// returns false. `entries` maps placeholder text to its entry.
template <class Entries, class Emit>
WalkCounts walk_reply(std::string_view text, std::span<const LinkContext> contexts,
                      const Entries& entries, Emit&& emit) {
  WalkCounts counts;
  // Remembered across "["s, so a long run of "[" finds its "]" once.
  ForwardFinder close_bracket(text, "]");
  std::size_t context = 0;
  std::size_t copied_up_to = 0;
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = text.find('[', pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = close_bracket.at_or_after(open + 1);
    if (close == std::string_view::npos) break;
    const auto entry = entries.find(text.substr(open, close - open + 1));
    if (entry == entries.end()) {
      // Not a placeholder; a nested one ("[[PERSON_1]]") is still found from the next "[".
      pos = open + 1;
      continue;
    }
    pos = close + 1;
    // Token starts only grow, so the context cursor only moves forward.
    while (context < contexts.size() && contexts[context].end <= open) ++context;
    if (context < contexts.size() && contexts[context].start <= open) {
      ++counts.withheld_in_links;
      continue;
    }
    ++counts.restored;
    if (!emit(text.substr(copied_up_to, open - copied_up_to))) return counts;
    if (!emit(entry->second.real_value.view())) return counts;
    copied_up_to = pos;
  }
  emit(text.substr(copied_up_to));
  return counts;
}

RehydrateOutcome unchanged_reply(std::string_view reply, std::size_t max_output_bytes,
                                 bool refused) {
  RehydrateOutcome outcome;
  outcome.refused_shredded = refused;
  if (reply.size() > max_output_bytes) {
    outcome.output_limit_exceeded = true;
  } else {
    outcome.text = SecretString(reply);
  }
  return outcome;
}

}  // namespace

RehydrateOutcome SessionVault::rehydrate_with_linkctx(std::string_view reply,
                                                      std::size_t max_output_bytes) {
  if (check_ttl_and_shred()) return unchanged_reply(reply, max_output_bytes, true);
  if (entries_.empty()) return unchanged_reply(reply, max_output_bytes, false);

  const NormalizedText normalized = strip_and_normalize_text(reply);
  const std::string_view text = normalized.text.view();
  RehydrateOutcome outcome;
  if (text.empty()) return outcome;
  const std::vector<LinkContext> contexts = find_link_contexts(text);

  // Size the output before building it: real values can be far longer than their placeholders,
  // and an oversized reply must not allocate anything.
  std::size_t output_size = 0;
  bool too_large = false;
  const WalkCounts counts = walk_reply(text, contexts, entries_, [&](std::string_view chunk) {
    too_large = chunk.size() > max_output_bytes - output_size;
    if (!too_large) output_size += chunk.size();
    return !too_large;
  });
  if (too_large) {
    outcome.output_limit_exceeded = true;
    return outcome;
  }

  // Reserved in full up front: a growing buffer would free copies of real values unwiped.
  outcome.text = SecretString::with_capacity(output_size);
  (void)walk_reply(text, contexts, entries_, [&](std::string_view chunk) {
    outcome.text.append(chunk);
    return true;
  });
  outcome.restored = counts.restored;
  outcome.withheld_in_links = counts.withheld_in_links;
  return outcome;
}

}  // namespace quivra_core::vault
