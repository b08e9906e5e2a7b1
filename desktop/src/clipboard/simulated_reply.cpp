/*
 * Runs a given assistant reply through the same copy decision the watcher uses, as if it had just
 * been copied from an assistant tab in a browser, and returns the history entry only when that
 * decision rehydrated vault placeholders. The whole run holds the state lock: it takes a clip
 * number, builds the copy context from the current state, counts the restored tokens and withheld
 * links, and announces the result. Each refusal comes back as a fixed message.
 */
#include <utility>

#include "clipboard/clipboard_events.hpp"
#include "clipboard/decisions.hpp"
#include "clipboard/mode1_clipboard.hpp"
#include "platform/pasteboard_types.hpp"
#include "tiers/tier_environment.hpp"

namespace quivra_desktop_lib::clipboard {

std::expected<history::ClipboardHistoryDto, std::string> simulate_ai_copy_rehydrate(
    quivra_core::SecretString ai_reply, AppHandle app, state::DesktopState& shared) {
  // Checked before the lock is taken, so a reply over the cap uses no clip number.
  if (ai_reply.size() > platform::kClipboardTextCap) {
    return std::unexpected(std::string(kSimulatedReplyCapMessage));
  }
  auto guard = lock_state(shared);
  state::InnerState& s = *guard;
  // Post-increment: with `next_clip_id` at 7 this reply is clip 7 and the next copy gets 8, even
  // when the reply is refused below.
  const std::uint64_t clip_number = s.next_clip_id++;
  const quivra_core::EngineConfig config = s.engine_config();
  const tiers::TierConfig tier_settings = s.tiers;
  // As if the reply had just been copied in a browser's assistant tab.
  const platform::FrontmostApp assistant{"com.google.chrome", "ChatGPT (Simulated)",
                                         app.platform().display_texts().os, "ChatGPT"};
  const tiers::TierEnvironment env = tiers::tier_environment(app);
  // `auto_rehydrate` is forced on whatever the user's switch says, while `auto_scrub` still
  // follows the setting.
  const CopyContext context{.rules = s.rules,
                            .base = config,
                            .tiers = tier_settings,
                            .vault = s.vault,
                            .history = s.history,
                            .clip_number = clip_number,
                            .auto_scrub = s.auto_scrub_for_external_ai,
                            .auto_rehydrate = true,
                            .env = env};
  ClipboardChangeResult result = process_clipboard_change(ai_reply.view(), assistant, context);
  // The reply is wiped as soon as the decision has read it, so after this point only `result`
  // holds text derived from it.
  ai_reply.wipe();

  if (!result.history_dto) return std::unexpected(std::string(kNoVaultTokensMessage));
  history::ClipboardHistoryDto& dto = *result.history_dto;
  // A history entry of any other kind means the reply was recorded but no placeholder in it
  // matched the vault.
  if (dto.kind != history::HistoryKind::auto_rehydrated) {
    return std::unexpected(std::string(kNoVaultTokensMatchedMessage));
  }
  // Counters change only on success, after both refusal checks.
  s.counters.auto_rehydrated_count += dto.restored_count;
  s.counters.linkctx_withheld += dto.withheld_links;
  announce(app, s,
           "Simulated ChatGPT copy -> Auto-rehydrated " + std::to_string(dto.restored_count) +
               " token(s) in RAM (" + std::to_string(dto.withheld_links) + " LinkCtx withheld)");
  return std::move(dto);
}

}  // namespace quivra_desktop_lib::clipboard
