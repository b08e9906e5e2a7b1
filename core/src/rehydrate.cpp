#include <optional>
#include <span>
#include <vector>

#include "link_contexts.hpp"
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
  // Contexts are found only as far as placeholders reach; none are kept in a list.
  LinkContextScanner contexts(text);
  // Remembered across "["s, so a long run of "[" finds its "]" once.
  ForwardFinder close_bracket(text, "]");
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = text.find('[', pos);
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
    // Token starts only grow, so the scanner only moves forward.
    const LinkContext* context = contexts.first_ending_after(open);
    if (context != nullptr && context->start <= open) {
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

  // Size the output before building it: real values can be far longer than their placeholders,
  // and an oversized reply must not allocate anything.
  const ReplyPlan plan = plan_replacements(text, entry_by_placeholder_, longest_placeholder_);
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
  outcome.restored = plan.replacements.size();
  outcome.withheld_in_links = plan.withheld_in_links;
  return outcome;
}

}  // namespace quivra_core::vault
